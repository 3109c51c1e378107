#pragma once
// Descriptors that no spawned program inherits and sockets that never raise SIGPIPE, the same on
// Linux and macOS (which has no accept4, pipe2, SOCK_CLOEXEC or MSG_NOSIGNAL: there the flag is set
// right after, and a spawn in that instant can still inherit the descriptor).
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvik {

#ifdef MSG_NOSIGNAL
inline constexpr int kNoSigPipe = MSG_NOSIGNAL;
#else
inline constexpr int kNoSigPipe = 0;  // NoSigPipe sets SO_NOSIGPIPE on the socket instead
#endif

inline int closeOnExec(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

// For a socket sent to with flags that may not include kNoSigPipe.
inline int NoSigPipe(int fd) {
#ifdef SO_NOSIGPIPE
  int one = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  return fd;
}

#ifdef SOCK_CLOEXEC
inline int MakePipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC); }
inline int makeSocketPair(int fds[2]) { return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
inline int MakeSocket(int domain) { return ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline int AcceptConnection(int listenFd) { return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC); }
#else
inline int MakePipe(int fds[2]) {
  if (::pipe(fds) != 0) return -1;
  closeOnExec(fds[0]);
  closeOnExec(fds[1]);
  return 0;
}
inline int makeSocketPair(int fds[2]) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return -1;
  closeOnExec(fds[0]);
  closeOnExec(fds[1]);
  return 0;
}
inline int MakeSocket(int domain) { return closeOnExec(::socket(domain, SOCK_STREAM, 0)); }
inline int AcceptConnection(int listenFd) { return closeOnExec(::accept(listenFd, nullptr, nullptr)); }
#endif

}  // namespace orvik
