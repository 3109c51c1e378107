#pragma once
// cpp-httplib listens with a backlog of 5, fixed when Debian built it. Past that, simultaneous
// connections are dropped and retried a second later. Listening again on the bound socket widens
// the queue (Linux and macOS both allow it).
#include <sys/socket.h>

namespace orvik::test {

template <class Server>
class WideBacklog : public Server {
 public:
  using Server::Server;
  void WidenBacklog() { ::listen(this->svr_sock_, SOMAXCONN); }
};

}  // namespace orvik::test
