/*
 * Accepts darwin with arm64 and turns other pairs into an error naming the pair and an install
 * command using DefaultServer().
 */
#include "core/platform.hpp"

#include <fmt/format.h>

#include "core/session.hpp"

namespace orvik {

Result<void> CheckPlatform(std::string_view os, std::string_view arch) {
  if (os == "darwin" && arch == "arm64") return {};
  return std::unexpected(
      Fail(fmt::format("目前只支持 Apple 芯片的 Mac（当前 {}/{}）；Intel Mac 请用终端安装：curl -fsSL {}/j | sh", os,
                       arch, DefaultServer())));
}

}  // namespace orvik
