/*
 * Reads, replaces and locks files and creates folders, turning each failed system call into an
 * Error that names the step and the path. A replacement runs from replaceFile through Begin, Write
 * and Commit: the bytes go to a scratch file, which is flushed and closed before it is renamed
 * over the target. Descriptors, locks and scratch files belong to objects whose destructors
 * release them, so an early return on an error needs no cleanup of its own.
 */
#include "core/fs.hpp"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "core/control.hpp"
#include "core/sys.hpp"
#include "core/text.hpp"

namespace orvik::fs {
namespace {

Result<void> usablePath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(Fail("路径里有空字符，无法使用：" + quote(path)));
  return {};
}

}  // namespace

// The path check comes first because c_str() would end at an embedded NUL. `mode` matters only
// when the flags create the file, and O_CLOEXEC keeps the descriptor out of programs started
// later.
Result<File> File::Open(const std::string& path, int flags, mode_t mode) {
  if (auto ok = usablePath(path); !ok) return std::unexpected(std::move(ok.error()));
  int fd = sys::calls().open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(SystemError("open", path, errno));
  return File(path, fd);
}

// A failed close goes unnoticed here; a writer that must know calls Close() first, which leaves
// fd_ at -1.
File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> File::RequireRegular() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::unexpected(SystemError("stat", path_, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(Fail(path_ + " 不是普通文件"));
  return {};
}

Result<std::string> File::ReadAll(size_t cap) {
  std::string out;
  struct stat st {};
  // The size is only a hint for the buffer, so a failing fstat is ignored; the loop below enforces
  // the cap on what is really read.
  if (::fstat(fd_, &st) == 0 && st.st_size > 0) out.reserve(std::min(static_cast<size_t>(st.st_size), cap));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n == 0) return out;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SystemError("read", path_, errno));
    // out never exceeds cap, so the subtraction cannot wrap. With cap 100 and 90 bytes held, a
    // read of 20 is refused (20 > 10), while one of 10 fits and the next read finds the end.
    if (static_cast<size_t>(n) > cap - out.size())
      return std::unexpected(Fail(fmt::format("{} 超过 {} 字节，没有读取", path_, cap)));
    out.append(buf, static_cast<size_t>(n));
  }
}

Result<void> File::WriteAll(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = sys::calls().write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SystemError("write", path_, errno));
    // A write may take fewer bytes than offered; the loop goes on with the remainder. On an error,
    // what was already written stays in the file.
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
  // Gives up the number before closing, so that even after a failure the destructor does not close
  // it again, when it may already belong to another open file.
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return std::unexpected(SystemError("close", path_, errno));
  return {};
}

namespace {

// Best effort: it may not be there.
void removeScratch(const std::string& path) { ::unlink(path.c_str()); }

std::string scratchPath(const std::string& path) { return path + ".tmp-desktop"; }

}  // namespace

Scratch::~Scratch() {
  if (!path_.empty()) removeScratch(path_);
}

// scratch_ is built from the member path_, since the parameter has been moved from; path_ must
// therefore stay declared before scratch_.
Replacement::Replacement(std::string path, File file)
    : path_(std::move(path)), file_(std::move(file)), scratch_(scratchPath(path_)) {}

Result<Replacement> Replacement::Begin(const std::string& path) {
  const std::string tmp = scratchPath(path);
  removeScratch(tmp);
  // O_EXCL fails if something reappears at the name after the removal, so the file written is one
  // made here. No Replacement exists yet on failure, so nothing at that name is removed then.
  auto f = File::Open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (!f) return std::unexpected(std::move(f.error()));
  return Replacement(path, std::move(*f));
}

Result<void> Replacement::Write(std::string_view data) { return file_.WriteAll(data); }

Result<void> Replacement::Commit(mode_t mode, StopToken stop) {
  // Mode, flush and close all need the descriptor and come before the rename, so that a failure in
  // them leaves the target untouched and scratch_ removes the new file.
  if (auto ok = file_.Chmod(mode); !ok) return ok;
  if (auto ok = file_.Sync(); !ok) return ok;
  if (auto ok = file_.Close(); !ok) return ok;
  if (stop.StopRequested()) return std::unexpected(CancelledError());
  if (auto ok = rename(scratchPath(path_), path_); !ok) return ok;
  // After the rename the scratch name is no longer ours: without this the destructor would unlink
  // whatever another writer had put there since.
  scratch_.Keep();
  syncDir(dirName(path_));
  return {};
}

Result<FolderLock> FolderLock::Take(const std::string& dir, StopToken stop) {
  if (auto ok = usablePath(dir); !ok) return std::unexpected(std::move(ok.error()));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(SystemError("open", dir, errno));
  // From here the object owns fd, so the error returns below close it.
  FolderLock lock(fd);
  // Polled, so that a stop is seen while another holder works.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(SystemError("lock", dir, errno));
    // Looked at only after a failed attempt: a free lock is taken even if a stop was already
    // requested. Each Take opens the folder anew, so a thread that takes a lock it already holds
    // waits until it is stopped.
    if (stop.StopRequested()) return std::unexpected(CancelledError());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return lock;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

Result<std::string> readFile(const std::string& path, size_t cap) {
  auto f = File::Open(path, O_RDONLY | O_NONBLOCK);
  if (!f) return std::unexpected(std::move(f.error()));
  // Checked on the open descriptor, not on the path, so the file that passes is the very one read.
  if (auto ok = f->RequireRegular(); !ok) return std::unexpected(std::move(ok.error()));
  return f->ReadAll(cap);
}

Result<void> replaceFile(const std::string& path, std::string_view content, mode_t mode) {
  if (auto ok = usablePath(path); !ok) return ok;
  struct stat st {};
  // lstat does not follow links, so a link at `path` shows up as one and is refused.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::unexpected(Fail(path + " 不是普通文件"));
    // Keeps the permission bits and drops the file type: 0100644 becomes 0644. The caller's mode
    // holds only for a missing file.
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return std::unexpected(SystemError("stat", path, errno));
  }
  auto next = Replacement::Begin(path);
  if (!next) return std::unexpected(std::move(next.error()));
  if (auto ok = next->Write(content); !ok) return ok;
  return next->Commit(mode);
}

Result<void> requireFolder(const std::string& path) {
  if (auto ok = usablePath(path); !ok) return ok;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR means that a parent in the path is not a folder, so the folder asked for cannot
    // exist either.
    if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(Fail("没有这个文件夹：" + quote(path)));
    return std::unexpected(SystemError("stat", path, errno));
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(Fail("不是文件夹：" + quote(path)));
  return {};
}

Result<void> makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return std::unexpected(SystemError("mkdir", path, ENOENT));
  if (auto ok = usablePath(path); !ok) return ok;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(SystemError("mkdir", path, ENOTDIR));
  }
  // Parents are made first: for "a/b/c" with nothing there, the order is a, a/b, a/b/c. The
  // recursion ends at a folder that exists, or where the parent would be "." or "/".
  if (auto parent = dirName(path); parent != path && parent != "." && parent != "/") {
    if (auto ok = makeDirs(parent, mode); !ok) return ok;
  }
  if (sys::calls().mkdir(path.c_str(), mode) == 0) return {};
  // Saved because the stat below may overwrite errno, and the error must report why mkdir failed.
  int err = errno;
  // Also covers a trailing slash: for "a/b/" the parent step has just made "a/b", so this mkdir
  // finds it there.
  if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};  // made meanwhile
  return std::unexpected(SystemError("mkdir", path, err));
}

Result<void> rename(const std::string& from, const std::string& to) {
  // One check serves both names, as a NUL in either is also in the joined string.
  if (auto ok = usablePath(from + to); !ok) return ok;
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

// Cuts at the last slash and drops repeats before it: "/x/y" gives "/x", "a//b" gives "a", "/x"
// gives "/" and "x" gives ".". A trailing slash counts, so "a/b/" gives "a/b".
std::string dirName(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace orvik::fs
