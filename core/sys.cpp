#include "core/sys.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace orvik::sys {
namespace {

int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int syncFile(int fd) {
#ifdef F_FULLFSYNC
  // macOS: fsync leaves data in the drive's cache; only this reaches the platter.
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fd);
}

}  // namespace

Calls& calls() {
  static Calls table{openFile, ::write, syncFile, ::fchmod, std::rename, ::mkdir};
  return table;
}

}  // namespace orvik::sys
