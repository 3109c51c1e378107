#include "fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvik::fs {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::string> readFile(const std::string& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return std::unexpected(SystemError("open", path, errno));
  std::string out;
  struct stat st{};
  if (::fstat(f.fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n == 0) return out;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SystemError("read", path, errno));
    out.append(buf, static_cast<size_t>(n));
  }
}

Result<void> makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return {};
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(SystemError("mkdir", path, ENOTDIR));
  }
  if (auto slash = path.find_last_of('/'); slash != std::string::npos && slash > 0) {
    if (auto ok = makeDirs(path.substr(0, slash), mode); !ok) return ok;
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return std::unexpected(SystemError("mkdir", path, errno));
  return {};
}

}  // namespace orvik::fs
