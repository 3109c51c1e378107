#include "tools/panel-dev/door.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/socket.hpp"

namespace orvik::tools {
namespace {

using namespace std::chrono_literals;

// A whole head has come, or more than one may hold: either way, something to answer.
bool headIn(std::string_view in) { return in.find("\r\n\r\n") != std::string_view::npos || in.size() > kMaxHeadBytes; }

// Out of descriptors with none of ours to give back: the queue waits this long.
constexpr auto kPause = 100ms;

}  // namespace

Door::Door(int listenFd, int wakeFd, size_t capacity, std::chrono::milliseconds replyLimit, Handlers handlers)
    : listenFd_(listenFd),
      wakeFd_(wakeFd),
      capacity_(capacity),
      replyLimit_(replyLimit),
      handlers_(std::move(handlers)) {}

void Door::Run() {
  std::vector<pollfd> fds;
  Clock::time_point pausedUntil;
  for (;;) {
    auto now = Clock::now();
    fds.clear();
    fds.push_back({wakeFd_, POLLIN, 0});
    fds.push_back({now < pausedUntil ? -1 : listenFd_, POLLIN, 0});  // poll skips a negative one
    auto soonest = now < pausedUntil ? pausedUntil : Clock::time_point::max();
    for (const Visitor& v : visitors_) {
      fds.push_back({v.fd, static_cast<short>(v.sending || v.headIn ? POLLOUT : POLLIN), 0});
      soonest = std::min(soonest, v.deadline);
    }
    int wait = -1;
    if (soonest != Clock::time_point::max())
      wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(
          std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count(), 0));
    if (::poll(fds.data(), fds.size(), wait) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    now = Clock::now();
    size_t i = 2;
    for (Visitor& v : visitors_) v.due = fds[i++].revents != 0;
    // Heads first, answers after: a token holder's request is handed over before this round's
    // answers go out.
    sweep([&](Visitor& v) { return v.due && !v.sending && !v.headIn ? readHead(v) : Next::Stay; });
    sweep([&](Visitor& v) {
      const Next next = v.due && (v.sending || v.headIn) ? sendAnswer(v) : Next::Stay;
      return next == Next::Stay && now >= v.deadline ? Next::Close : next;
    });
    if (fds[1].revents) admit(pausedUntil);
  }
  for (const Visitor& v : visitors_) ::close(v.fd);
  visitors_.clear();
}

// Takes every connection that waits, up to a door's worth at a time: each is then read in the next
// round at the latest, before a batch as large could push it out. Each costs one call here, as a
// crowd may send thousands a second.
void Door::admit(Clock::time_point& pausedUntil) {
  for (size_t n = 0; n < capacity_; ++n) {
    const int fd = AcceptConnection(listenFd_);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE && !visitors_.empty()) {
        shed();
        continue;
      }
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        pausedUntil = Clock::now() + kPause;
      return;  // EAGAIN: nobody else waits
    }
    if (visitors_.size() >= capacity_) shed();
    visitors_.push_back(Visitor{.fd = fd, .deadline = Clock::now() + kIdle});
  }
}

void Door::shed() {
  ::close(visitors_.front().fd);
  visitors_.pop_front();
}

void Door::sweep(const std::function<Next(Visitor&)>& act) {
  for (auto it = visitors_.begin(); it != visitors_.end();) {
    const Next next = act(*it);
    if (next == Next::Close) ::close(it->fd);
    it = next == Next::Stay ? std::next(it) : visitors_.erase(it);
  }
}

// One read: a round over every visitor stays short whatever they send.
Door::Next Door::readHead(Visitor& v) {
  char chunk[16384];
  const ssize_t n = ::recv(v.fd, chunk, sizeof chunk, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Next::Stay;
  if (n <= 0) return Next::Close;
  v.in.append(chunk, static_cast<size_t>(n));
  v.headIn = headIn(v.in);
  return v.headIn ? take(v) : Next::Stay;
}

// One send, of the answer going out or of the next one: a peer that asks and never reads holds one
// answer, not a pile of them.
Door::Next Door::sendAnswer(Visitor& v) {
  if (!v.sending) {
    if (const Next next = take(v); next != Next::Stay) return next;
  }
  return writable(v);
}

// The head at the start of what came: answered, or handed over with what followed it.
Door::Next Door::take(Visitor& v) {
  const size_t end = v.in.find("\r\n\r\n");
  std::optional<RequestHead> request;
  if (end == std::string::npos || end + 4 > kMaxHeadBytes) {
    answer(v, Refusal(431));
  } else if (request = ParseHead(std::string_view(v.in).substr(0, end + 4)); !request) {
    answer(v, Refusal(400));
  } else if (auto quick = handlers_.Quick(*request)) {
    answer(v, std::move(*quick));
  } else if (handlers_.HandOver(v.fd, std::move(*request), v.in.substr(end + 4))) {
    return Next::Gone;
  } else {
    answer(v, Refusal(503));
  }
  v.in.erase(0, end == std::string::npos ? v.in.size() : end + 4);
  v.headIn = headIn(v.in);
  return Next::Stay;
}

Door::Next Door::writable(Visitor& v) {
  const size_t inHead = std::min(v.sent, v.out.Head.size());
  iovec parts[2] = {{v.out.Head.data() + inHead, v.out.Head.size() - inHead},
                    {const_cast<char*>(v.out.Body.data()) + (v.sent - inHead), v.out.Body.size() - (v.sent - inHead)}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  ssize_t n = 0;
  do n = ::sendmsg(v.fd, &message, kNoSigPipe | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Next::Stay;
  if (n <= 0) return Next::Close;
  v.sent += static_cast<size_t>(n);
  if (v.sent < v.out.Head.size() + v.out.Body.size()) return Next::Stay;
  v.sending = false;
  if (!v.out.KeepAlive) return Next::Close;
  // The next answer, if its head came already, is as good as ready.
  v.deadline = Clock::now() + (v.headIn ? replyLimit_ : std::chrono::milliseconds(kIdle));
  return Next::Stay;
}

void Door::answer(Visitor& v, Answer a) {
  ReadyToAnswer(v.fd);
  v.out = std::move(a);
  v.sent = 0;
  v.sending = true;
  v.deadline = Clock::now() + replyLimit_;
}

}  // namespace orvik::tools
