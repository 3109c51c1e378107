#pragma once
// The head of one HTTP/1.1 request, read strictly: what the development server needs and no more.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik::tools {

inline constexpr size_t kMaxHeadBytes = 16 * 1024;
// A head, or a body, arrives within this once it is waited for.
inline constexpr std::chrono::seconds kIdle{5};
inline constexpr size_t kMaxHeaderLines = 64;

struct RequestHead {
  std::string Method, Target, Path;
  bool Http10 = false;
  std::vector<std::pair<std::string, std::string>> Headers;  // names in lower case

  // The one value of a header; nothing when absent. (A header given twice is refused when parsed.)
  std::optional<std::string_view> Header(std::string_view lowerName) const;
  // Whether a header that is a comma-separated list (Connection) holds `token`, in any case.
  bool Lists(std::string_view lowerName, std::string_view token) const;
};

// `head`: the bytes up to and including the blank line. Nothing when it is not a request we take.
std::optional<RequestHead> ParseHead(std::string_view head);

}  // namespace orvik::tools
