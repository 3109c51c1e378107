#include "tools/panel-dev/event_hub.hpp"

#include <algorithm>

namespace orvik::tools {
namespace {

constexpr size_t kBacklog = 256;

// One event in the text/event-stream framing. The JSON is one line; a name with a line break
// could forge another event, so none is sent.
std::optional<std::string> frame(std::string_view name, std::string_view json) {
  if (name.find_first_of("\r\n") != std::string_view::npos || json.find_first_of("\r\n") != std::string_view::npos)
    return std::nullopt;
  std::string out;
  out.reserve(name.size() + json.size() + 16);
  return out.append("event: ").append(name).append("\ndata: ").append(json).append("\n\n");
}

}  // namespace

std::optional<std::string> EventHub::Listener::Next(std::chrono::milliseconds idle) {
  std::unique_lock lock(mu_);
  if (!cv_.wait_for(lock, idle, [this] { return closed_ || !events_.empty(); }) || events_.empty()) return std::nullopt;
  std::string e = std::move(events_.front());
  events_.pop_front();
  return e;
}

bool EventHub::Listener::Closed() {
  std::lock_guard lock(mu_);
  return closed_;
}

std::shared_ptr<EventHub::Listener> EventHub::Listen() {
  auto l = std::make_shared<Listener>();
  std::lock_guard lock(mu_);
  if (closed_) l->closed_ = true;
  else listeners_.push_back(l);
  return l;
}

void EventHub::Forget(const std::shared_ptr<Listener>& listener) {
  std::lock_guard lock(mu_);
  listeners_.remove(listener);
}

void EventHub::Publish(std::string_view name, std::string_view json) {
  auto framed = frame(name, json);
  if (!framed) return;
  std::lock_guard lock(mu_);
  for (auto& l : listeners_) {
    std::lock_guard inner(l->mu_);
    if (l->events_.size() == kBacklog) l->events_.pop_front();
    l->events_.push_back(*framed);
    l->cv_.notify_all();
  }
}

void EventHub::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  for (auto& l : listeners_) {
    std::lock_guard inner(l->mu_);
    l->closed_ = true;
    l->cv_.notify_all();
  }
  listeners_.clear();
}

}  // namespace orvik::tools
