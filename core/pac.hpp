#pragma once
// A proxy auto-configuration (PAC) file's text, as the system's settings name it by URL: fetched by
// our own client, never through a proxy, within what is left of the request's limit, and kept a few
// minutes for the hops and requests that follow. Running it is the system's (system_proxy_mac.cpp).
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/error.hpp"
#include "core/stop.hpp"

namespace orvik::http {

// How long a fetched text is used before it is fetched again.
inline constexpr std::chrono::minutes kPacKept{5};
// A PAC file is a page of script; past this it is refused.
inline constexpr size_t kPacCap = 1u << 20;

// The text at `url` (http or https), fetched directly whatever proxy the environment or the system
// names, within `limit`; a status other than 2xx, a text past kPacCap or a reply broken off is an
// error.
Result<std::string> fetchPacText(const std::string& url, std::chrono::milliseconds limit, StopToken stop);

// PAC texts by URL, each kept for `kept` after it arrived. A failure is not kept: the next request
// tries again. Safe to use from several threads at once.
class PacTexts {
 public:
  using Fetch =
      std::function<Result<std::string>(const std::string& url, std::chrono::milliseconds limit, StopToken stop)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit PacTexts(Fetch fetch = fetchPacText, std::chrono::minutes kept = kPacKept,
                    Clock now = std::chrono::steady_clock::now)
      : fetch_(std::move(fetch)), kept_(kept), now_(std::move(now)) {}

  // The kept text, or one fetched now within `limit`.
  Result<std::string> get(const std::string& url, std::chrono::milliseconds limit, const StopToken& stop);

 private:
  struct Kept {
    std::string text;
    std::chrono::steady_clock::time_point at;
  };
  const Fetch fetch_;
  const std::chrono::minutes kept_;
  const Clock now_;
  std::mutex mu_;  // guards texts_ only: a fetch runs without it
  std::map<std::string, Kept> texts_;
};

}  // namespace orvik::http
