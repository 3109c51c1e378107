#include "tools/panel-dev/dev_server.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/open_folder.hpp"
#include "core/socket.hpp"
#include "core/stop.hpp"
#include "core/text.hpp"
#include "page/assets.hpp"
#include "page/protocol.hpp"
#include "tools/panel-dev/answer.hpp"
#include "tools/panel-dev/door.hpp"
#include "tools/panel-dev/event_hub.hpp"
#include "tools/panel-dev/http_head.hpp"
#include "tools/panel-dev/listen.hpp"
#include "tools/panel-dev/sending.hpp"

namespace orvik::tools {
namespace {

using namespace std::chrono_literals;

constexpr auto kEventPing = 15s;  // a comment down an idle event stream finds a peer gone without a word

std::string randomToken() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the token");
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

bool sameSecret(std::string_view a, std::string_view b) {
  return !b.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// What arrives before `deadline`: a head or a body trickled in byte by byte still ends in time.
ssize_t receive(int fd, char* into, size_t size, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return 0;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    ssize_t n = ::recv(fd, into, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return n;
  }
}

// The length of the body a request announces, 0 without one; nothing when it is not a number.
std::optional<size_t> bodyLength(const RequestHead& r) {
  size_t length = 0;
  if (auto l = r.Header("content-length")) {
    auto [end, err] = std::from_chars(l->data(), l->data() + l->size(), length);
    if (err != std::errc() || end != l->data() + l->size()) return std::nullopt;
  }
  return length;
}

bool keepAlive(const RequestHead& r) { return !r.Http10 && !r.Lists("connection", "close"); }

// Connections the door may hold: a quarter of the descriptors the process may open, so that a crowd
// never takes those the service needs (a download, the tool's pipes). A low limit is raised first
// (macOS starts programs with 256).
size_t affordableVisitors() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return kMaxVisitors / 8;
  const rlim_t wanted = std::min<rlim_t>(r.rlim_max, 4 * kMaxVisitors);
  if (r.rlim_cur < wanted) {
    const rlimit raised{wanted, r.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) r.rlim_cur = wanted;
  }
  return std::min<size_t>(kMaxVisitors, r.rlim_cur / 4);
}

}  // namespace

struct DevServer::Impl {
  // A connection with a thread of its own: one of its requests carried the token.
  struct Connection {
    int fd;
    std::thread thread;
    bool done = false;
    bool waiting = false;    // for its next request: none of its requests is being answered
    bool evicted = false;    // shut to make room
    bool streaming = false;  // an event stream, counted apart
  };

  std::chrono::milliseconds replyLimit = kReplyLimit;
  const page::Bridge* bridge = nullptr;
  std::string token = randomToken();
  int port = 0;
  int listenFd = -1;
  size_t doorCapacity = kMaxVisitors;
  int wake[2] = {-1, -1};
  StopSource stopping;
  EventHub events;
  std::thread thread;
  std::mutex mu;
  std::list<Connection> connections;  // the oldest first

  ~Impl() {
    for (int fd : {listenFd, wake[0], wake[1]})
      if (fd >= 0) ::close(fd);
  }

  bool fromUs(std::string_view value, std::string_view scheme) const {
    const std::string p = std::to_string(port);
    return value == std::string(scheme) + "127.0.0.1:" + p || value == std::string(scheme) + "localhost:" + p;
  }

  // The page's token, in its header only: a browser sends a host's cookies to every port of it,
  // so a cookie would hand the token to any other local server the member's browser visits.
  bool authorized(const RequestHead& r) const { return sameSecret(r.Header("x-orvik-token").value_or(""), token); }

  Clock::time_point replyDeadline() const { return Clock::now() + replyLimit; }

  bool refuse(int fd, int status) {
    const Answer a = Refusal(status);
    const auto by = replyDeadline();
    SendAll(fd, {a.Head, a.Body}, by);
    return false;
  }

  // The answer to a request that needs neither the bridge nor its body: a file of the page, or a
  // refusal. Nothing for a call or the event stream with the token.
  std::optional<Answer> quick(const RequestHead& r) const {
    const auto host = r.Header("host");
    const auto origin = r.Header("origin");
    if (!host || !fromUs(*host, "") || (origin && !fromUs(*origin, "http://"))) return Refusal(403);
    const bool toShell = r.Path == page::kCallPath || r.Path == page::kEventsPath;
    if (toShell && !authorized(r)) return Refusal(403);  // before a byte of the body is read
    if (r.Header("transfer-encoding")) return Refusal(501);
    if (r.Header("content-encoding")) return Refusal(415);
    const auto length = bodyLength(r);
    if (!length) return Refusal(400);
    if (toShell) {
      if (r.Method != "POST") return Refusal(405);
      if (r.Path == page::kEventsPath) return *length == 0 ? std::nullopt : std::optional(Refusal(400));
      if (!r.Header("content-length")) return Refusal(411);
      if (*length > page::kMaxCallBytes) return Refusal(413);
      return std::nullopt;
    }
    if (r.Method != "GET") return Refusal(405);
    if (*length > 0) return Refusal(400);
    // Whole files only: a Range header is not looked at.
    const page::AssetResponse a = page::RespondWithAsset(r.Target);
    return Answer{ResponseHead(a.Status, a.Headers[0].Value, a.Body.size(), keepAlive(r)), a.Body, keepAlive(r)};
  }

  // One request from its head. False: the connection ends here.
  bool answer(Connection& c, std::string& buffered, const RequestHead& r) {
    const int fd = c.fd;
    if (auto a = quick(r)) {
      const auto by = replyDeadline();
      return SendAll(fd, {a->Head, a->Body}, by) && a->KeepAlive;
    }
    if (r.Path == page::kEventsPath) return becomeStream(c) ? stream(fd) : refuse(fd, 503);
    if (r.Header("expect") == "100-continue" && !SendAll(fd, {"HTTP/1.1 100 Continue\r\n\r\n"}, replyDeadline()))
      return false;
    std::string body;
    if (!readBody(fd, buffered, *bodyLength(r), body)) return false;
    // A result made in pieces goes out as they come (HTTP/1.0 has no chunks: whole); any other, as it
    // is, between its framing.
    ChunkedResult inPieces(fd, keepAlive(r), replyLimit);
    Sink result;
    if (!r.Http10) result = [&](std::string_view piece) { return inPieces.Send(piece); };
    page::Reply reply = bridge ? bridge->Handle(body, result) : std::unexpected("Orvik 还没准备好");
    if (inPieces.Started()) return inPieces.End(reply);
    if (reply && reply->empty()) reply = inPieces.TakeHeld();
    const auto by = replyDeadline();  // from when the answer is ready: a setup may take minutes
    if (!reply) {
      const std::string error = page::ErrorReply(reply.error());
      return SendAll(fd, {ResponseHead(200, "application/json", error.size(), keepAlive(r)), error}, by) &&
             keepAlive(r);
    }
    const size_t length = page::kResultHead.size() + reply->size() + page::kResultTail.size();
    return SendAll(fd,
                   {ResponseHead(200, "application/json", length, keepAlive(r)), page::kResultHead, *reply,
                    page::kResultTail},
                   by) &&
           keepAlive(r);
  }

  bool readBody(int fd, std::string& buffered, size_t length, std::string& body) {
    const size_t early = std::min(length, buffered.size());
    body.assign(buffered, 0, early);
    buffered.erase(0, early);
    body.resize(length);
    const auto deadline = Clock::now() + kIdle;
    for (size_t have = early; have < length;) {
      ssize_t n = receive(fd, body.data() + have, length - have, deadline);
      if (n <= 0) return false;
      have += static_cast<size_t>(n);
    }
    return true;
  }

  // The event stream: open until the page closes it, the server stops or the stream is shut to make
  // room, each noticed at once.
  bool stream(int fd) {
    auto listener = events.Listen();
    if (!listener) return refuse(fd, 503);
    bool open = SendAll(fd,
                        {"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                         "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n: ready\n\n"},
                        replyDeadline());
    while (open) {
      pollfd ready[2] = {{fd, POLLIN, 0}, {listener->ReadyFd(), POLLIN, 0}};
      const int n = ::poll(ready, 2, static_cast<int>(std::chrono::milliseconds(kEventPing).count()));
      if (n < 0 && errno == EINTR) continue;
      // The page sends nothing more on a stream: whatever comes is its end.
      if (n < 0 || ready[0].revents) break;
      if (n == 0) {
        open = SendAll(fd, {": ping\n\n"}, replyDeadline());
        continue;
      }
      for (const std::string& event : listener->Take())
        if (!(open = SendAll(fd, {event}, replyDeadline()))) break;
      open = open && !listener->Closed();
    }
    events.Forget(listener);
    return false;
  }

  // Reads the next head; false when the peer went, took too long, or sent more than a head may hold.
  bool readHead(int fd, std::string& buffered, std::string& head) {
    const auto deadline = Clock::now() + kKeptIdle;
    for (;;) {
      if (size_t end = buffered.find("\r\n\r\n"); end != std::string::npos) {
        if (end + 4 > kMaxHeadBytes) return refuse(fd, 431);
        head = buffered.substr(0, end + 4);
        buffered.erase(0, end + 4);
        return true;
      }
      if (buffered.size() > kMaxHeadBytes) return refuse(fd, 431);
      char chunk[4096];
      ssize_t n = receive(fd, chunk, sizeof chunk, deadline);
      if (n <= 0) return false;
      buffered.append(chunk, static_cast<size_t>(n));
    }
  }

  // Counts a request in before it is answered: false on a connection shut to make room.
  bool begin(Connection& c) {
    std::lock_guard lock(mu);
    c.waiting = false;
    return !c.evicted;
  }
  void end(Connection& c) {
    std::lock_guard lock(mu);
    c.waiting = true;
  }

  void serve(Connection& c, RequestHead request, std::string buffered) {
    ReadyToAnswer(c.fd);
    std::string head;
    for (;;) {
      if (!begin(c)) {
        refuse(c.fd, 503);
        return;
      }
      const bool more = answer(c, buffered, request);
      end(c);
      if (!more || stopping.StopRequested() || !readHead(c.fd, buffered, head)) return;
      auto next = ParseHead(head);
      if (!next) {
        refuse(c.fd, 400);
        return;
      }
      request = std::move(*next);
    }
  }

  // Counts `c` in among the streams or the calls, under `mu`. At the cap the oldest of its kind makes
  // room: any stream, a call connection only while it waits for its next request. False when none can.
  bool takePlace(Connection& c, bool stream) {
    const auto sameKind = [&](const Connection& o) {
      return &o != &c && !o.evicted && !o.done && o.streaming == stream;
    };
    if (size_t(std::ranges::count_if(connections, sameKind)) >= (stream ? kMaxStreams : kMaxConnections)) {
      auto room =
          std::ranges::find_if(connections, [&](const Connection& o) { return sameKind(o) && (stream || o.waiting); });
      if (room == connections.end()) return false;
      room->evicted = true;
      ::shutdown(room->fd, SHUT_RDWR);  // its thread sees the end at once, and goes
    }
    c.streaming = stream;
    return true;
  }

  // A call connection that asks for the event stream moves over to the streams' count.
  bool becomeStream(Connection& c) {
    std::lock_guard lock(mu);
    return c.streaming || takePlace(c, true);
  }

  // A thread for a connection whose request carried the token. False when there is no room for it,
  // or no thread is to be had.
  bool handOver(int fd, RequestHead request, std::string buffered) {
    std::lock_guard lock(mu);
    if (stopping.StopRequested()) return false;
    std::erase_if(connections, [](Connection& c) {
      if (!c.done) return false;
      c.thread.join();
      return true;
    });
    auto& c = connections.emplace_back(Connection{.fd = fd});
    if (!takePlace(c, request.Path == page::kEventsPath)) {
      connections.pop_back();
      return false;
    }
    try {
      c.thread = std::thread([this, &c, request = std::move(request), buffered = std::move(buffered)]() mutable {
        serve(c, std::move(request), std::move(buffered));
        std::lock_guard done(mu);
        ::close(c.fd);  // under the lock: Stop never shuts a number down after it was reused
        c.done = true;
      });
    } catch (const std::system_error&) {
      connections.pop_back();  // refused by the door, never aborted
      return false;
    }
    return true;
  }
};

DevServer::DevServer(int port, std::chrono::milliseconds replyLimit) : impl_(new Impl) {
  Impl& s = *impl_;
  s.replyLimit = replyLimit;
  if (MakePipe(s.wake) != 0) throw std::runtime_error("cannot make a pipe");
  s.port = port;
  s.listenFd = ListenLoopback(s.port);
  if (s.listenFd < 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  // The door takes every connection waiting, until there is none.
  ::fcntl(s.listenFd, F_SETFL, ::fcntl(s.listenFd, F_GETFL) | O_NONBLOCK);
#ifdef TCP_DEFER_ACCEPT
  // Linux keeps a connection out of the accept queue until its first bytes come (or the time is
  // up): a crowd that connects and sends nothing never stands before the token holder there.
  int idle = static_cast<int>(kIdle.count());
  ::setsockopt(s.listenFd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &idle, sizeof idle);
#endif
  s.doorCapacity = affordableVisitors();
}

DevServer::~DevServer() { Stop(); }

orvik::Host DevServer::Host() {
  return {.OpenFolder = [](const std::string& path) { return OpenFolder(path); },
          .Stopping = impl_->stopping.Token(),
          .Emit = [this](std::string_view name, std::string_view json) { Emit(name, json); }};
}

void DevServer::Serve(const page::Bridge& bridge) { impl_->bridge = &bridge; }
void DevServer::Emit(std::string_view name, std::string_view json) { impl_->events.Publish(name, json); }

int DevServer::Port() const { return impl_->port; }
const std::string& DevServer::Token() const { return impl_->token; }
std::string DevServer::PageUrl() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

void DevServer::Run() {
  Impl& s = *impl_;
  Door door(s.listenFd, s.wake[0], s.doorCapacity, s.replyLimit,
            {.Quick = [&s](const RequestHead& r) { return s.quick(r); },
             .HandOver = [&s](int fd, RequestHead r,
                              std::string buffered) { return s.handOver(fd, std::move(r), std::move(buffered)); }});
  if (!s.stopping.StopRequested()) door.Run();
}

void DevServer::Start() {
  impl_->thread = std::thread([this] { Run(); });
}

void DevServer::Stop() {
  Impl& s = *impl_;
  if (s.stopping.RequestStop()) {
    (void)!::write(s.wake[1], "x", 1);
    s.events.Close();
  }
  if (s.thread.joinable()) s.thread.join();
  std::list<Impl::Connection> ending;
  {
    std::lock_guard lock(s.mu);
    for (auto& c : s.connections)
      if (!c.done) ::shutdown(c.fd, SHUT_RDWR);  // a blocked read or write returns
    ending.swap(s.connections);
  }
  for (auto& c : ending) c.thread.join();
}

}  // namespace orvik::tools
