#include "tools/panel-dev/dev_server.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <list>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/open_folder.hpp"
#include "core/socket.hpp"
#include "core/stop.hpp"
#include "core/text.hpp"
#include "page/assets.hpp"
#include "tools/panel-dev/event_hub.hpp"
#include "tools/panel-dev/http_head.hpp"

namespace orvik::tools {
namespace {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

constexpr auto kIdle = 5s;        // a head, or a body, must arrive within this
constexpr auto kEventPing = 15s;  // a comment down the event stream finds dead listeners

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
    ssize_t n = ::recv(fd, into, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// All of `data` before `deadline`, or false: a peer that reads slowly or not at all holds neither
// the thread nor the reply past it (a send timeout would start again with every few bytes).
bool sendAll(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), kNoSigPipe | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) == 0) return false;
  }
  return true;
}

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Service Unavailable";
  }
}

// Every answer carries the page's headers (the one security policy among them); `type` replaces
// its Content-Type.
std::string responseHead(int status, std::string_view type, size_t length, bool keepAlive) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) + "\r\n";
  for (const page::Header& h : page::RespondWithAsset("").Headers)
    if (h.Name != "Content-Type") head.append(h.Name).append(": ").append(h.Value).append("\r\n");
  head.append("Content-Type: ").append(type).append("\r\n");
  head.append("Content-Length: ").append(std::to_string(length)).append("\r\n");
  head.append(keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n");
  return head.append("\r\n");
}

}  // namespace

struct DevServer::Impl {
  struct Connection {
    int fd;
    std::thread thread;
    bool done = false;
    bool waiting = true;   // for its next request: none of its requests is being answered
    bool trusted = false;  // one of its requests carried the token
    bool evicted = false;  // shut to make room
  };

  std::chrono::milliseconds replyLimit = kReplyLimit;
  const page::Bridge* bridge = nullptr;
  std::string token = randomToken();
  int port = 0;
  int listenFd = -1;
  int wake[2] = {-1, -1};
  StopSource stopping;
  EventHub events;
  std::thread thread;
  std::mutex mu;
  std::list<Connection> connections;  // the oldest first
  size_t answeringWithoutToken = 0;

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
    const std::string body(reason(status));
    sendAll(fd, responseHead(status, "text/plain; charset=utf-8", body.size(), false) + body, replyDeadline());
    return false;
  }

  // One request from its head. False: the connection ends here.
  bool answer(int fd, std::string& buffered, const RequestHead& r) {
    const auto host = r.Header("host");
    const auto origin = r.Header("origin");
    if (!host || !fromUs(*host, "") || (origin && !fromUs(*origin, "http://"))) return refuse(fd, 403);
    const bool toShell = r.Path == page::kCallPath || r.Path == kEventsPath;
    if (toShell && !authorized(r)) return refuse(fd, 403);  // before a byte of the body is read
    if (r.Header("transfer-encoding")) return refuse(fd, 501);
    if (r.Header("content-encoding")) return refuse(fd, 415);
    size_t length = 0;
    if (auto l = r.Header("content-length")) {
      auto [end, err] = std::from_chars(l->data(), l->data() + l->size(), length);
      if (err != std::errc() || end != l->data() + l->size()) return refuse(fd, 400);
    }
    const bool keepAlive = !r.Http10 && !r.Lists("connection", "close");

    if (toShell) {
      if (r.Method != "POST") return refuse(fd, 405);
      if (r.Path == kEventsPath) return length == 0 ? stream(fd) : refuse(fd, 400);
      if (!r.Header("content-length")) return refuse(fd, 411);
      if (length > page::kMaxCallBytes) return refuse(fd, 413);
      if (r.Header("expect") == "100-continue" && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", replyDeadline()))
        return false;
      std::string body;
      if (!readBody(fd, buffered, length, body)) return false;
      const page::Reply reply = bridge ? bridge->Handle(body) : std::unexpected("Orvik 还没准备好");
      const auto by = replyDeadline();  // from when the answer is ready: a setup may take minutes
      if (!reply) {
        const std::string error = page::ErrorReply(reply.error());
        return sendAll(fd, responseHead(200, "application/json", error.size(), keepAlive), by) &&
               sendAll(fd, error, by) && keepAlive;
      }
      // A result of tens of MiB goes out as it is, between its framing.
      const size_t length = page::kResultHead.size() + reply->size() + page::kResultTail.size();
      return sendAll(fd, responseHead(200, "application/json", length, keepAlive), by) &&
             sendAll(fd, page::kResultHead, by) && sendAll(fd, *reply, by) && sendAll(fd, page::kResultTail, by) &&
             keepAlive;
    }

    if (r.Method != "GET") return refuse(fd, 405);
    if (length > 0) return refuse(fd, 400);
    // Whole files only: a Range header is not looked at.
    const page::AssetResponse a = page::RespondWithAsset(r.Target);
    std::string_view type = a.Headers[0].Value;
    const auto by = replyDeadline();
    return sendAll(fd, responseHead(a.Status, type, a.Body.size(), keepAlive), by) && sendAll(fd, a.Body, by) &&
           keepAlive;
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

  // The event stream: open until the listener goes or the server stops.
  bool stream(int fd) {
    auto listener = events.Listen();
    bool open = sendAll(fd,
                        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                        "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n: ready\n\n",
                        replyDeadline());
    while (open && !listener->Closed()) {
      auto event = listener->Next(kEventPing);
      open = sendAll(fd, event ? *event : std::string(": ping\n\n"), replyDeadline());
    }
    events.Forget(listener);
    return false;
  }

  // Reads one head; false when the peer went, took too long, or sent more than a head may hold.
  bool readHead(int fd, std::string& buffered, std::string& head) {
    const auto deadline = Clock::now() + kIdle;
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

  // Counts a request in before it is answered: false when it may not be, being without the token
  // while all but the connections kept for the token are answering, or on a connection shut to
  // make room.
  bool begin(Connection& c, bool token) {
    std::lock_guard lock(mu);
    if (c.evicted || (!token && answeringWithoutToken >= kMaxConnections - kKeptForToken)) return false;
    c.waiting = false;
    c.trusted = c.trusted || token;
    if (!token) ++answeringWithoutToken;
    return true;
  }
  void end(Connection& c, bool token) {
    std::lock_guard lock(mu);
    c.waiting = true;
    if (!token) --answeringWithoutToken;
  }

  void serve(Connection& c) {
    int one = 1;
    ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    NoSigPipe(c.fd);
    std::string buffered, head;
    while (!stopping.StopRequested() && readHead(c.fd, buffered, head)) {
      auto request = ParseHead(head);
      if (!request) {
        refuse(c.fd, 400);
        break;
      }
      const bool token = authorized(*request);
      if (!begin(c, token)) {
        refuse(c.fd, 503);
        break;
      }
      const bool more = answer(c.fd, buffered, *request);
      end(c, token);
      if (!more) break;
    }
  }

  void accept() {
    int fd = AcceptConnection(listenFd);
    if (fd < 0) return;
    std::lock_guard lock(mu);
    std::erase_if(connections, [](Connection& c) {
      if (!c.done) return false;
      c.thread.join();
      return true;
    });
    if (size_t(std::ranges::count(connections, false, &Connection::evicted)) >= kMaxConnections) {
      auto idle =
          std::ranges::find_if(connections, [](const Connection& c) { return c.waiting && !c.trusted && !c.evicted; });
      if (idle == connections.end()) {
        refuse(fd, 503);
        ::close(fd);
        return;
      }
      idle->evicted = true;
      ::shutdown(idle->fd, SHUT_RDWR);  // its thread sees the end at once, and goes
    }
    auto& c = connections.emplace_back(Connection{.fd = fd});
    try {
      c.thread = std::thread([this, &c] {
        serve(c);
        std::lock_guard done(mu);
        ::close(c.fd);  // under the lock: Stop never shuts a number down after it was reused
        c.done = true;
      });
    } catch (const std::system_error&) {
      refuse(fd, 503);  // no thread to be had: refused, never aborted
      ::close(fd);
      connections.pop_back();
    }
  }
};

DevServer::DevServer(int port, std::chrono::milliseconds replyLimit) : impl_(new Impl) {
  Impl& s = *impl_;
  s.replyLimit = replyLimit;
  if (MakePipe(s.wake) != 0) throw std::runtime_error("cannot make a pipe");
  s.port = port;
  s.listenFd = ListenLoopback(s.port);
  if (s.listenFd < 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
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
  while (!s.stopping.StopRequested()) {
    pollfd fds[2] = {{s.listenFd, POLLIN, 0}, {s.wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (fds[0].revents) s.accept();
  }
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
