/*
 * Fans each published event out to a bounded queue per listener, with a pipe per listener so that
 * a thread can poll for events beside a socket. Publish and Close take the hub's lock and then
 * each listener's, in that order; Take and Closed take the listener's alone.
 */
#include "tools/panel-dev/event_hub.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "core/socket.hpp"

namespace orvik::tools {
namespace {

constexpr size_t kBacklog = 256;

// One event in the text/event-stream framing. The JSON is one line; a name with a line break
// could forge another event, so none is sent.
std::optional<std::string> frame(std::string_view name, std::string_view json) {
  if (name.find_first_of("\r\n") != std::string_view::npos || json.find_first_of("\r\n") != std::string_view::npos)
    return std::nullopt;
  std::string out;
  // The 16 is the fixed framing: 7 for "event: ", 7 for the line break and "data: ", 2 for the
  // line breaks that end the event.
  out.reserve(name.size() + json.size() + 16);
  return out.append("event: ").append(name).append("\ndata: ").append(json).append("\n\n");
}

}  // namespace

EventHub::Listener::~Listener() {
  for (int fd : ready_)
    if (fd >= 0) ::close(fd);
}

void EventHub::Listener::wake() {
  // A full pipe is readable already.
  (void)!::write(ready_[1], "x", 1);
}

std::deque<std::string> EventHub::Listener::Take() {
  std::lock_guard lock(mu_);
  char drain[64];
  // Emptied under the same lock as the queue: a Publish between the two steps could otherwise lose
  // its byte and leave its event waiting unseen.
  while (::read(ready_[0], drain, sizeof drain) > 0) {}
  return std::exchange(events_, {});
}

bool EventHub::Listener::Closed() {
  std::lock_guard lock(mu_);
  return closed_;
}

std::shared_ptr<EventHub::Listener> EventHub::Listen() {
  std::shared_ptr<Listener> l(new Listener);
  if (MakePipe(l->ready_) != 0) return nullptr;
  // Non-blocking, so that Take's loop ends on an empty pipe and wake never stalls while locks are
  // held.
  for (int fd : l->ready_) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::lock_guard lock(mu_);
  if (closed_) {
    l->closed_ = true;
    l->wake();
  } else {
    listeners_.push_back(l);
  }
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
    // With 256 waiting, the 257th pushes out the oldest.
    if (l->events_.size() == kBacklog) l->events_.pop_front();
    l->events_.push_back(*framed);
    l->wake();
  }
}

void EventHub::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  for (auto& l : listeners_) {
    std::lock_guard inner(l->mu_);
    l->closed_ = true;
    l->wake();
  }
  listeners_.clear();
}

}  // namespace orvik::tools
