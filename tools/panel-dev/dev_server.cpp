#include "dev_server.hpp"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "assets.hpp"
#include "wide_backlog.hpp"

namespace orvik::tools {
namespace {

// Every request on a thread of its own: a slow call never waits for a free worker.
class ThreadPerTask : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    prune();
    auto done = std::make_shared<std::atomic<bool>>(false);
    tasks_.push_back({std::thread([fn = std::move(fn), done] {
                        fn();
                        *done = true;
                      }),
                      done});
  }
  void shutdown() override {
    std::lock_guard lock(mu_);
    for (auto& t : tasks_) t.thread.join();
    tasks_.clear();
  }

 private:
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void prune() {
    std::erase_if(tasks_, [](Task& t) {
      if (!*t.done) return false;
      t.thread.join();
      return true;
    });
  }
  std::mutex mu_;
  std::list<Task> tasks_;
};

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
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string cookieValue(const std::string& cookies, std::string_view name) {
  for (size_t pos = 0; pos < cookies.size();) {
    size_t end = cookies.find(';', pos);
    if (end == std::string::npos) end = cookies.size();
    std::string_view part(cookies.data() + pos, end - pos);
    while (part.starts_with(' ')) part.remove_prefix(1);
    if (part.starts_with(name) && part.size() > name.size() && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    pos = end + 1;
  }
  return "";
}

constexpr std::string_view kCookie = "orvik_token";

}  // namespace

struct DevServer::Impl {
  const shell::Bridge* bridge = nullptr;
  WideBacklog<httplib::Server> server;
  std::string token = randomToken();
  int port = 0;
  std::thread thread;

  bool fromOurPage(const httplib::Request& req) const {
    const std::string p = std::to_string(port);
    const std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1:" + p && host != "localhost:" + p) return false;
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (origin != "http://127.0.0.1:" + p && origin != "http://localhost:" + p) return false;
    }
    return true;
  }

  bool hasToken(const httplib::Request& req) const {
    return sameSecret(req.get_header_value("X-Orvik-Token"), token) ||
           sameSecret(cookieValue(req.get_header_value("Cookie"), kCookie), token);
  }

  void serveFile(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/" && sameSecret(req.get_param_value("token"), token))
      res.set_header("Set-Cookie", std::string(kCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    const shell::Asset* asset = shell::FindAsset(req.path);
    if (!asset) {
      res.status = req.path == shell::kCallPath ? 405 : 404;
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(asset->Bytes.data(), asset->Bytes.size(), std::string(asset->ContentType).c_str());
  }

  void serveCall(const httplib::Request& req, httplib::Response& res) {
    if (!hasToken(req)) {
      res.status = 403;
      return;
    }
    res.set_header("Cache-Control", "no-store");
    // Handed over without another copy: a space record can be tens of MiB.
    auto body = std::make_shared<const std::string>(bridge->Handle(req.body));
    res.set_content_provider(body->size(), "application/json",
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body->data() + offset, std::min(length, size_t{1} << 20));
                             });
  }
};

DevServer::DevServer(int port) : impl_(new Impl) {
  auto& s = impl_->server;
  s.new_task_queue = [] { return new ThreadPerTask; };
  s.set_keep_alive_timeout(1);  // stop() waits out idle keep-alive connections
  s.set_tcp_nodelay(true);
  s.set_payload_max_length(shell::kMaxCallBytes);
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (impl_->fromOurPage(req)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    return httplib::Server::HandlerResponse::Handled;
  });
  s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->serveFile(req, res); });
  s.Post(std::string(shell::kCallPath),
         [this](const httplib::Request& req, httplib::Response& res) { impl_->serveCall(req, res); });
  impl_->port = port == 0 ? s.bind_to_any_port("127.0.0.1") : (s.bind_to_port("127.0.0.1", port) ? port : -1);
  if (impl_->port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  s.WidenBacklog();
}

DevServer::~DevServer() { Stop(); }

shell::Host DevServer::Host() const {
  return {.OpenFolder = [](const std::string& path) { return shell::OpenFolder(path); }};
}

void DevServer::Serve(const shell::Bridge& bridge) { impl_->bridge = &bridge; }

int DevServer::Port() const { return impl_->port; }
const std::string& DevServer::Token() const { return impl_->token; }
std::string DevServer::PageUrl() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

void DevServer::Run() { impl_->server.listen_after_bind(); }
void DevServer::Start() {
  impl_->thread = std::thread([this] { Run(); });
  // stop() before the loop runs would be lost, and Stop() would wait for ever.
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void DevServer::Stop() {
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace orvik::tools
