#pragma once
// Named events for every page listening, as server-sent events. Fire and forget: a listener that
// falls far behind loses the oldest.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvik::tools {

class EventHub {
 public:
  class Listener {
   public:
    // The next event, framed for the stream; nothing when `idle` passed with none (send a ping),
    // or when the hub has closed (Closed() tells).
    std::optional<std::string> Next(std::chrono::milliseconds idle);
    bool Closed();

   private:
    friend class EventHub;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::string> events_;
    bool closed_ = false;
  };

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
