#include "fs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "sys.hpp"

namespace orvik::fs {

Result<File> File::Open(const std::string& path, int flags, mode_t mode) {
  int fd = sys::calls().open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(SystemError("open", path, errno));
  return File(path, fd);
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::string> File::ReadAll() {
  std::string out;
  struct stat st{};
  if (::fstat(fd_, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n == 0) return out;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SystemError("read", path_, errno));
    out.append(buf, static_cast<size_t>(n));
  }
}

Result<void> File::WriteAll(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = sys::calls().write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SystemError("write", path_, errno));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<void> File::Chmod(mode_t mode) {
  if (sys::calls().fchmod(fd_, mode) != 0) return std::unexpected(SystemError("chmod", path_, errno));
  return {};
}

Result<void> File::Sync() {
  if (sys::calls().fsync(fd_) != 0) return std::unexpected(SystemError("sync", path_, errno));
  return {};
}

Result<void> File::Close() {
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return std::unexpected(SystemError("close", path_, errno));
  return {};
}

Scratch::~Scratch() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

Result<std::string> readFile(const std::string& path) {
  auto f = File::Open(path, O_RDONLY);
  if (!f) return std::unexpected(std::move(f.error()));
  return f->ReadAll();
}

Result<void> writeFile(const std::string& path, std::string_view content, mode_t mode) {
  auto f = File::Open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (!f) return std::unexpected(std::move(f.error()));
  if (auto ok = f->WriteAll(content); !ok) return ok;
  return f->Close();
}

Result<void> makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return {};
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(SystemError("mkdir", path, ENOTDIR));
  }
  if (auto parent = dirName(path); parent != path && parent != "." && parent != "/") {
    if (auto ok = makeDirs(parent, mode); !ok) return ok;
  }
  if (sys::calls().mkdir(path.c_str(), mode) == 0) return {};
  int err = errno;
  if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};  // made meanwhile
  return std::unexpected(SystemError("mkdir", path, err));
}

Result<void> rename(const std::string& from, const std::string& to) {
  if (sys::calls().rename(from.c_str(), to.c_str()) != 0)
    return std::unexpected(SystemError("rename " + from, to, errno));
  return {};
}

void syncDir(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string dirName(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace orvik::fs
