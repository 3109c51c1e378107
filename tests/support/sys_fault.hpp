#pragma once
// System calls behind file writes, made to fail on purpose.
#include <fcntl.h>
#include <signal.h>

#include <cerrno>

#include "core/sys.hpp"

namespace orvik::test {

// Makes one system call fail with EIO, or stop the process dead there; or, with `readOnly`, refuses
// every open for writing as a read-only folder would (tests run as root, which ignores modes).
struct Fault {
  static inline int step = -1;  // which call: 0 mkdir, 1 open, 2 write, 3 fsync, 4 fchmod, 5 rename
  static inline bool kill = false;
  static inline bool readOnly = false;
  static inline sys::Calls real = sys::calls();

  static bool hit(int which) {
    if (which != step) return false;
    if (kill) ::raise(SIGKILL);
    errno = EIO;
    return true;
  }
  static void install() {
    sys::calls() = {
        [](const char* p, int f, mode_t m) {
          if (readOnly && (f & (O_WRONLY | O_RDWR))) {
            errno = EACCES;
            return -1;
          }
          return hit(1) ? -1 : real.open(p, f, m);
        },
        [](int fd, const void* d, size_t n) -> ssize_t { return hit(2) ? -1 : real.write(fd, d, n); },
        [](int fd) { return hit(3) ? -1 : real.fsync(fd); },
        [](int fd, mode_t m) { return hit(4) ? -1 : real.fchmod(fd, m); },
        [](const char* a, const char* b) { return hit(5) ? -1 : real.rename(a, b); },
        [](const char* p, mode_t m) { return hit(0) ? -1 : real.mkdir(p, m); },
    };
  }
  ~Fault() {
    sys::calls() = real;
    step = -1;
    readOnly = false;
  }
};

}  // namespace orvik::test
