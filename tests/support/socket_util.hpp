#pragma once
// Small socket steps for the test servers, on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/socket.hpp"
#include "tools/panel-dev/listen.hpp"

namespace orvik::test {

// A socket that never raises SIGPIPE in this process.
inline int makeSocket() { return NoSigPipe(MakeSocket(AF_INET)); }

// Listens on 127.0.0.1 on a free port, which goes to `port`; -1 on failure.
inline int listenLocal(int& port) {
  port = 0;
  return tools::ListenLoopback(port);
}

inline int acceptLocal(int listenFd) { return NoSigPipe(AcceptConnection(listenFd)); }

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

// A connection of our own to 127.0.0.1:port, for requests no well-behaved client would send.
struct RawClient {
  explicit RawClient(int port) : fd(connectLocal(port)) {}
  ~RawClient() {
    if (fd >= 0) ::close(fd);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool send(std::string_view data) { return sendAll(fd, data.data(), data.size()); }
  // What arrives until the server closes, `end` has come, or nothing more comes for `quiet`.
  std::string receive(std::chrono::milliseconds quiet = std::chrono::milliseconds(3000), std::string_view end = "") {
    std::string out;
    char buf[65536];
    pollfd p{fd, POLLIN, 0};
    while ((end.empty() || !out.ends_with(end)) && ::poll(&p, 1, int(quiet.count())) > 0) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }
  const int fd;
};

}  // namespace orvik::test
