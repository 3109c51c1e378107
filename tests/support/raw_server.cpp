/*
 * Serves clients one after another on a single thread: it reads up to the blank line that ends the
 * headers, sends the fixed reply, then closes or holds the connection. A held connection keeps the
 * next client waiting. Each poll also watches the wake pipe, whose closing ends the thread.
 */
#include "tests/support/raw_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/socket_util.hpp"

namespace orvik::test {

RawServer::RawServer(std::string reply, bool hold) : reply_(std::move(reply)), hold_(hold) {
  listenFd_ = listenLocal(port_);
  if (listenFd_ < 0 || MakePipe(wake_) != 0) throw std::runtime_error("raw server: cannot listen");
  thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
  ::close(wake_[1]);
  // Joined before the remaining descriptors are closed, as the thread still polls them.
  thread_.join();
  ::close(wake_[0]);
  ::close(listenFd_);
}

void RawServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
    int client = acceptLocal(listenFd_);
    if (client < 0) continue;
    std::string head;
    char buf[4096];
    // Searches all that has come so far, so a blank line split between two reads is found.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd in[2] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(in, 2, -1) < 0 || in[1].revents) break;
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    sendAll(client, reply_.data(), reply_.size());
    ++answered_;
    if (hold_) {
      pollfd wait[2] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      ::poll(wait, 2, -1);  // until the client closes or the server ends
    }
    ::close(client);
  }
}

}  // namespace orvik::test
