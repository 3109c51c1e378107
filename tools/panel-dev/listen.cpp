/*
 * Opens a TCP socket bound to the loopback address and reports its port, closing the socket again
 * if a later step fails.
 */
#include "tools/panel-dev/listen.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "core/socket.hpp"

namespace orvik::tools {

int ListenLoopback(int& port) {
  const int fd = MakeSocket(AF_INET);
  int one = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // getsockname has overwritten addr with the bound address, so asking for 0 yields the port the
  // system picked.
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace orvik::tools
