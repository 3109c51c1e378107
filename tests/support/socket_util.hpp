#pragma once
// Small socket steps for the test servers, the same on Linux and macOS (which has no accept4,
// pipe2, SOCK_CLOEXEC or MSG_NOSIGNAL).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

namespace orvik::test {

inline int closeOnExec(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

inline int makePipe(int fds[2]) {
  if (::pipe(fds) != 0) return -1;
  closeOnExec(fds[0]);
  closeOnExec(fds[1]);
  return 0;
}

// A socket that never raises SIGPIPE in this process.
inline int makeSocket() {
  int fd = closeOnExec(::socket(AF_INET, SOCK_STREAM, 0));
#ifdef SO_NOSIGPIPE
  int one = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  return fd;
}

// Listens on 127.0.0.1 on a free port, which goes to `port`; -1 on failure.
inline int listenLocal(int& port) {
  int fd = makeSocket();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

inline int acceptLocal(int listenFd) {
  int fd = closeOnExec(::accept(listenFd, nullptr, nullptr));
#ifdef SO_NOSIGPIPE
  int one = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  return fd;
}

inline int connectLocal(int port) {
  int fd = makeSocket();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool sendAll(int fd, const char* p, size_t n) {
#ifdef MSG_NOSIGNAL
  constexpr int flags = MSG_NOSIGNAL;
#else
  constexpr int flags = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, flags);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace orvik::test
