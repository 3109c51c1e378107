#pragma once
// A tiny HTTPS proxy for tests: answers CONNECT, tunnels every connection to one local port and
// remembers the request lines it was sent.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvik::test {

class ConnectProxy {
 public:
  explicit ConnectProxy(int upstreamPort);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> RequestLines() const;

 private:
  void acceptLoop();
  void serve(int client);

  int upstreamPort_, port_ = 0, listenFd_ = -1;
  int wake_[2] = {-1, -1};  // written to on shutdown so every poll() returns
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::vector<std::thread> tunnels_;
  std::vector<std::string> lines_;
};

}  // namespace orvik::test
