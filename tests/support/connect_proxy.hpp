#pragma once
// A tiny HTTPS proxy for tests: answers CONNECT, tunnels every connection to one local port (or
// refuses each with one status) and remembers the request lines it was sent.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvik::test {

class ConnectProxy {
 public:
  // `answer`: the status it gives CONNECT ("407 Proxy Authentication Required"); 200 opens a tunnel.
  explicit ConnectProxy(int upstreamPort, std::string answer = "200 Connection established");
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> RequestLines() const;

 private:
  void acceptLoop();
  void serve(int client);

  int upstreamPort_;
  std::string answer_;
  int port_ = 0, listenFd_ = -1;
  int wake_[2] = {-1, -1};  // written to on shutdown so every poll() returns
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::vector<std::thread> tunnels_;
  std::vector<std::string> lines_;
};

}  // namespace orvik::test
