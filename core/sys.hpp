#pragma once
// The system calls behind every file the client writes, in one table, so that a test can make any
// one of them fail (or stop the process there) and check what is left on disk.
#include <sys/types.h>

namespace orvik::sys {

struct Calls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*rename)(const char* from, const char* to);
  int (*mkdir)(const char* path, mode_t mode);
};

// The table in use: the real calls unless a test swapped one.
Calls& calls();

}  // namespace orvik::sys
