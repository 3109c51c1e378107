#pragma once
// Named events for every page listening, as server-sent events. Fire and forget: a listener that
// falls far behind loses the oldest.
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace orvik::tools {

class EventHub {
 public:
  class Listener {
   public:
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener();
    // Readable while events wait or once the hub has closed: a stream waits on it beside its
    // connection.
    int ReadyFd() const { return ready_[0]; }
    // The events waiting, each framed for the stream, oldest first.
    std::deque<std::string> Take();
    bool Closed();

   private:
    friend class EventHub;
    Listener() = default;
    void wake();  // under mu_

    std::mutex mu_;
    std::deque<std::string> events_;
    bool closed_ = false;
    int ready_[2] = {-1, -1};  // a pipe with a byte in it while ReadyFd should be readable
  };

  // Nothing when no descriptors are to be had.
  std::shared_ptr<Listener> Listen();
  void Forget(const std::shared_ptr<Listener>& listener);
  void Publish(std::string_view name, std::string_view json);
  void Close();

 private:
  std::mutex mu_;
  std::list<std::shared_ptr<Listener>> listeners_;
  bool closed_ = false;
};

}  // namespace orvik::tools
