#pragma once
// The one platform the tool is built for, and the target this program was compiled for.
#include <string_view>

#include "core/error.hpp"

namespace orvik {

inline constexpr std::string_view kPlatformKey = "darwin-arm64";

struct Target {
  std::string_view OS;    // "darwin", "linux", ...
  std::string_view Arch;  // "arm64", "amd64", ...
};

constexpr Target BuildTarget() {
#if defined(__APPLE__)
  constexpr std::string_view os = "darwin";
#elif defined(__linux__)
  constexpr std::string_view os = "linux";
#else
  constexpr std::string_view os = "unknown";
#endif
#if defined(__aarch64__) || defined(__arm64__)
  constexpr std::string_view arch = "arm64";
#elif defined(__x86_64__)
  constexpr std::string_view arch = "amd64";
#else
  constexpr std::string_view arch = "unknown";
#endif
  return {os, arch};
}

// Fine for darwin/arm64; elsewhere the message that sends Intel Mac users to the terminal install.
Result<void> CheckPlatform(std::string_view os, std::string_view arch);

}  // namespace orvik
