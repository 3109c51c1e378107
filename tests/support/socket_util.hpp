#pragma once
// Small socket steps for the test servers, on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "socket.hpp"

namespace orvik::test {

// A socket that never raises SIGPIPE in this process.
inline int makeSocket() { return noSigPipe(orvik::makeSocket(AF_INET)); }

// Listens on 127.0.0.1 on a free port, which goes to `port`; -1 on failure.
inline int listenLocal(int& port) {
  port = 0;
  return listenLoopback(port);
}

inline int acceptLocal(int listenFd) { return noSigPipe(acceptConnection(listenFd)); }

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
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, kNoSigPipe);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace orvik::test
