#pragma once
// File-system steps in the platform's own words (errors read "open /path: Permission denied").
// A path with a NUL byte in it is refused: the system would use only the part before it.
#include <fcntl.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "core/stop.hpp"

namespace orvik::fs {

// An open file descriptor, closed when it goes out of scope.
class File {
 public:
  static Result<File> Open(const std::string& path, int flags, mode_t mode = 0);
  File(File&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}
  File& operator=(File&&) = delete;
  ~File();

  // Refuses anything but a regular file (a FIFO, a device), before a byte is read or written.
  Result<void> RequireRegular();
  // At most `cap` bytes; a longer file is refused whole.
  Result<std::string> ReadAll(size_t cap);
  Result<void> WriteAll(std::string_view data);
  Result<void> Chmod(mode_t mode);
  // Data on stable storage (on macOS with F_FULLFSYNC: past the drive's cache too).
  Result<void> Sync();
  Result<void> Close();

 private:
  File(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

// A scratch file of ours, removed when this goes out of scope unless it was kept (renamed into place).
class Scratch {
 public:
  explicit Scratch(std::string path) : path_(std::move(path)) {}
  Scratch(Scratch&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  Scratch& operator=(Scratch&&) = delete;
  ~Scratch();
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// A new version of `path`, written to a scratch file beside it (path + ".tmp-desktop", mode 0600
// until committed) and renamed over it in one step: a reader, or a crash, meets the old file or the
// whole new one, never a part. The scratch file is removed in every case but the rename.
class Replacement {
 public:
  // Writers of `path` take turns, so a file at the scratch name is a leftover of ours: it goes,
  // whatever it is (a link, a FIFO), and the scratch file is made afresh.
  static Result<Replacement> Begin(const std::string& path);
  Result<void> Write(std::string_view data);
  // Mode `mode` whatever the umask says, on disk, then one rename. A stop before the rename leaves
  // `path` as it was.
  Result<void> Commit(mode_t mode, StopToken stop = {});

 private:
  Replacement(std::string path, File file);
  std::string path_;
  File file_;
  Scratch scratch_;
};

// An exclusive lock on a folder (flock), held until this goes out of scope. It creates no file, and
// it excludes other holders in this process and in others alike.
class FolderLock {
 public:
  // Waits for the lock; gives CancelledError() if `stop` is requested meanwhile.
  static Result<FolderLock> Take(const std::string& dir, StopToken stop);
  FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// A regular file of at most `cap` bytes; opening it never blocks (on a FIFO, say).
Result<std::string> readFile(const std::string& path, size_t cap);
// `content` as the new version of `path` (a Replacement), which is missing or a regular file: a link
// or anything else planted there is neither written through nor replaced. Made with `mode` when
// missing; an existing file keeps its mode.
Result<void> replaceFile(const std::string& path, std::string_view content, mode_t mode);
// Creates `path` and its missing parents with `mode`; an existing folder is fine, "" is not (as
// mkdir would refuse it).
Result<void> makeDirs(const std::string& path, mode_t mode);
Result<void> rename(const std::string& from, const std::string& to);
// An existing folder, or one reached through links; anything else is refused with a sentence.
Result<void> requireFolder(const std::string& path);
// Flushes a folder's entries (a rename in it) to disk; best effort, where the platform allows it.
void syncDir(const std::string& path);
std::string dirName(const std::string& path);

}  // namespace orvik::fs
