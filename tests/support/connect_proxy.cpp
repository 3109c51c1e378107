/*
 * Accepts connections on one thread and gives each client a thread of its own, which reads the
 * request head, records its first line, then either refuses or copies bytes both ways until a side
 * ends. `mu_` guards the recorded lines and the list of client threads. Closing the write end of
 * the wake pipe is the signal to stop.
 */
#include "tests/support/connect_proxy.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/socket_util.hpp"

namespace orvik::test {

ConnectProxy::ConnectProxy(int upstreamPort, std::string answer)
    : upstreamPort_(upstreamPort), answer_(std::move(answer)) {
  listenFd_ = listenLocal(port_);
  if (listenFd_ < 0 || MakePipe(wake_) != 0) throw std::runtime_error("test proxy: cannot listen");
  acceptor_ = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
  ::close(wake_[1]);  // every poll() on wake_[0] now sees the hang-up
  // The acceptor is joined first: it alone adds to `tunnels_`, so afterwards the list can be
  // walked without `mu_`.
  acceptor_.join();
  for (auto& t : tunnels_) t.join();
  ::close(wake_[0]);
  ::close(listenFd_);
}

std::vector<std::string> ConnectProxy::RequestLines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

void ConnectProxy::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
    int client = acceptLocal(listenFd_);
    if (client < 0) continue;
    std::lock_guard lock(mu_);
    tunnels_.emplace_back([this, client] { serve(client); });
  }
}

void ConnectProxy::serve(int client) {
  std::string head;
  char buf[16384];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) {
      ::close(client);
      return;
    }
    head.append(buf, static_cast<size_t>(n));
  }
  std::string line = head.substr(0, head.find("\r\n"));
  {
    std::lock_guard lock(mu_);
    // Recorded before any answer goes out, so a test that has seen the answer finds its line.
    lines_.push_back(line);
  }
  const bool tunnel = line.starts_with("CONNECT ") && answer_.starts_with("200 ");
  int upstream = tunnel ? connectLocal(upstreamPort_) : -1;
  if (upstream < 0) {
    // An answer of 407 is sent as it is; with 200, a request other than CONNECT or a failed
    // upstream connection gets 502.
    const std::string refused = "HTTP/1.1 " + (tunnel || answer_.starts_with("200 ") ? "502 Bad Gateway" : answer_) +
                                "\r\nContent-Length: 0\r\n\r\n";
    sendAll(client, refused.data(), refused.size());
    ::close(client);
    return;
  }
  const std::string ok = "HTTP/1.1 " + answer_ + "\r\n\r\n";
  sendAll(client, ok.data(), ok.size());
  for (bool open = true; open;) {
    pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0 || fds[2].revents) break;
    for (int i = 0; i < 2 && open; ++i) {
      if (!fds[i].revents) continue;
      ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
      // `1 - i` is the other side: what 0 (client) sends goes to 1 (upstream), and back. End of
      // data or an error on either ends both directions.
      open = n > 0 && sendAll(fds[1 - i].fd, buf, static_cast<size_t>(n));
    }
  }
  ::close(upstream);
  ::close(client);
}

}  // namespace orvik::test
