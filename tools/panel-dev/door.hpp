#pragma once
// The development server's door: one thread takes every connection as soon as it arrives and reads
// it until one of its requests needs a thread of its own (a call or the event stream, with the
// token). Whatever else comes (the page's files, refusals) is answered there, without ever waiting
// on a peer. So a crowd of connections without the token costs a descriptor and a few bytes each,
// never a thread, and the token holder's connection is read as soon as the queue reaches it.
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>

#include "tools/panel-dev/answer.hpp"
#include "tools/panel-dev/http_head.hpp"

namespace orvik::tools {

// Connections held at the door at most (fewer where the process may open few descriptors); past
// that, the oldest is closed to make room.
inline constexpr size_t kMaxVisitors = 512;

class Door {
 public:
  struct Handlers {
    // The answer to a request, or nothing when it needs a thread of its own.
    std::function<std::optional<Answer>(const RequestHead&)> Quick;
    // Takes the connection with that request and what came after it; false when it cannot (the
    // request is refused as busy, and the connection closed).
    std::function<bool(int fd, RequestHead request, std::string buffered)> HandOver;
  };

  Door(int listenFd, int wakeFd, size_t capacity, std::chrono::milliseconds replyLimit, Handlers handlers);
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;
  // Serves until `wakeFd` is readable, then closes the connections it holds.
  void Run();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Next { Stay, Close, Gone };
  struct Visitor {
    int fd;
    Clock::time_point deadline;  // for its next head, or for the answer on its way out
    std::string in;              // what came and was not yet taken
    bool headIn = false;         // `in` holds a head to answer: it waits for the peer to take more
    Answer out;
    size_t sent = 0;
    bool sending = false;
    bool due = false;  // ready for this round's step
  };

  void admit(Clock::time_point& pausedUntil);
  void shed();
  // Runs `act` on every visitor, closing or letting go those it is done with.
  void sweep(const std::function<Next(Visitor&)>& act);
  Next readHead(Visitor& v);
  Next sendAnswer(Visitor& v);
  Next take(Visitor& v);
  Next writable(Visitor& v);
  void answer(Visitor& v, Answer a);

  int listenFd_, wakeFd_;
  size_t capacity_;
  std::chrono::milliseconds replyLimit_;
  Handlers handlers_;
  std::list<Visitor> visitors_;  // the oldest first
};

}  // namespace orvik::tools
