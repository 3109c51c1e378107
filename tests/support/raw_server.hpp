#pragma once
// A plain-HTTP server on 127.0.0.1 that answers every request with the same raw bytes, however
// broken, and then closes or holds the connection: for replies no real HTTP library would send.
#include <atomic>
#include <string>
#include <thread>

namespace orvik::test {

class RawServer {
 public:
  // `reply` goes out once the request's header block has arrived; with `hold` the connection then
  // stays open until the client gives up (or the server ends).
  explicit RawServer(std::string reply, bool hold = false);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Answered() const { return answered_; }  // requests answered so far

 private:
  void serve();

  std::string reply_;
  bool hold_;
  int port_ = 0, listenFd_ = -1;
  int wake_[2] = {-1, -1};  // closed on shutdown so every poll() returns
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace orvik::test
