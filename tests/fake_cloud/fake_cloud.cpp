#include "tests/fake_cloud/fake_cloud.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/fake_cloud/certs.hpp"
#include "tests/support/wide_backlog.hpp"

namespace orvik::test {

bool Recorded::Has(const std::string& header) const { return headers.contains(header); }

// A missing header and an empty one both give ""; Has() tells them apart. handle() stores the
// names in lower case.
std::string Recorded::Header(const std::string& header) const {
  auto it = headers.find(header);
  return it == headers.end() ? "" : it->second;
}

namespace {

std::string lower(std::string s) {
  // Taken as unsigned char because std::tolower() is undefined for negative values.
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

Reply json(int status, nlohmann::json body) { return {.status = status, .body = body.dump()}; }

std::string makeTempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp() replaces the six X's in place, so `pattern` ends up as the real path. An empty
  // TMPDIR counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvik-fake-cloud-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  return pattern;
}

}  // namespace

// Members are initialised in the order declared, and some need earlier ones: `leaf` is signed by
// `ca`, `caFile` lies in `dir`, and `server` takes the certificate and key of `leaf`.
struct FakeCloud::Impl {
  explicit Impl(const CloudCert& cert) : leaf(IssueCert(cert.selfSigned ? nullptr : &ca, cert.options)) {}

  KeyAndCert ca = MakeCA();
  KeyAndCert leaf;
  std::string dir = makeTempDir();
  std::string caFile = dir + "/ca.pem";
  WideBacklog<httplib::SSLServer> server{leaf.cert.get(), leaf.key.get()};
  std::thread thread;

  // Guards whoami, users, routes, requests and gathered.
  mutable std::mutex mu;
  std::condition_variable stopping;
  mutable std::condition_variable arrived;
  std::atomic<bool> stopped{false};
  std::map<std::string, std::string> whoami;                         // key → reply
  std::map<std::string, std::pair<std::string, std::string>> users;  // name → password, key
  // By target; "key\ntarget" for one key's routes. Shared with the replies being sent: a large
  // body is not copied for each request (which would make its sending depend on the allocator).
  std::map<std::string, std::shared_ptr<const Reply>> routes;
  std::vector<Recorded> requests;
  std::atomic<int> inFlight{0}, peak{0};
  // Requests that arrived for each reply held until `together` of them have.
  std::map<const Reply*, int> gathered;
  std::condition_variable gathering;

  // Tries the caller's own routes before the shared ones, and the full target before the bare
  // path. For key k and "/a?x=1" the order is "k\n/a?x=1", "k\n/a", "/a?x=1", "/a". Any route
  // beats the built-in replies, so a test can replace even the login or whoami. The returned
  // pointer keeps the reply alive if Route() replaces it during sending.
  std::shared_ptr<const Reply> answer(const Recorded& r) {
    std::lock_guard lock(mu);
    auto reply = [](Reply made) { return std::make_shared<const Reply>(std::move(made)); };
    const std::string key = bearer(r);
    for (const std::string& t : {key + "\n" + r.target, key + "\n" + r.path, r.target, r.path})
      if (auto it = routes.find(t); it != routes.end()) return it->second;
    if (r.path == "/device/login" && r.method == "POST") return reply(deviceLogin(r));
    // Under /api/v2/ an unknown key gets 401 and a known one 404 for what has no route. Client
    // paths skip the key check and get 404 either way.
    if (r.path.starts_with("/api/v2/") && !r.path.starts_with("/api/v2/client/")) {
      auto key = bearer(r);
      if (!whoami.contains(key)) return reply(json(401, {{"error", "unauthorized"}}));
      if (r.path == "/api/v2/whoami") return reply({.body = whoami[key]});
    }
    return reply(json(404, {{"error", "not found"}}));
  }

  static std::string bearer(const Recorded& r) {
    std::string auth = r.Header("authorization");
    return auth.starts_with("Bearer ") ? auth.substr(7) : "";
  }

  // Called by answer() with `mu` held. Parsing does not throw: bad JSON gives a value that is not
  // an object, and looking up a missing field adds a null, which is not a string. Both end as 400.
  Reply deviceLogin(const Recorded& r) {
    auto body = nlohmann::json::parse(r.body, nullptr, false);
    if (!body.is_object() || !body["username"].is_string() || !body["password"].is_string() ||
        !body["label"].is_string())
      return json(400, {{"error", "bad request"}});
    auto it = users.find(body["username"].get<std::string>());
    if (it == users.end() || it->second.first != body["password"].get<std::string>())
      return json(401, {{"error", "invalid credentials"}});
    return json(200, {{"key", it->second.second}});
  }

  // Ends early when the server stops. It locks `mu`, which is not recursive, so the caller must
  // not hold it.
  void sleepFor(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    stopping.wait_for(lock, d, [this] { return stopped.load(); });
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    Recorded r{.method = req.method,
               .target = req.target,
               .path = req.target,
               .body = req.body,
               .remotePort = req.remote_port};
    if (auto q = r.target.find('?'); q != std::string::npos) {
      r.path = r.target.substr(0, q);
      r.query = r.target.substr(q + 1);
    }
    for (const auto& [name, value] : req.headers) r.headers.emplace(lower(name), value);
    {
      // Recorded before the reply is chosen or held, so AwaitRequest() can see a request whose
      // answer is still waiting.
      std::lock_guard lock(mu);
      requests.push_back(r);
    }
    arrived.notify_all();
    int now = ++inFlight;
    // Raises the peak to `now` unless it is already as high. A failed exchange reloads `p`: with
    // now = 3, if another thread has just stored 4, the loop ends and 4 stays.
    for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {}

    const std::shared_ptr<const Reply> shared = answer(r);
    const Reply& reply = *shared;
    if (reply.together > 0) {
      std::unique_lock lock(mu);
      // The count is not reset. With together = 2 the first request waits, the second releases
      // both, and a third passes straight through. After 30 seconds a waiting request is answered
      // anyway.
      ++gathered[shared.get()];
      gathering.notify_all();
      gathering.wait_for(lock, std::chrono::seconds(30),
                         [&] { return stopped || gathered[shared.get()] >= reply.together; });
    }
    sleepFor(reply.delay);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    // Points at the body but shares ownership of the whole reply, so the providers, which run
    // after this function has returned, need no copy.
    const std::shared_ptr<const std::string> body(shared, &reply.body);
    if (reply.endless) {
      // Each piece opens another nested array, so the JSON never completes; the body ends only
      // when the server stops or the client goes.
      res.set_chunked_content_provider(reply.contentType, [this](size_t, httplib::DataSink& sink) {
        sleepFor(std::chrono::milliseconds(20));
        return !stopped && sink.write("[1,", 3);
      });
    } else {
      // The full length is still announced below. For a cut body of 100 bytes the client is
      // promised 100, gets 50, and then loses the connection.
      const size_t limit = reply.cutMidBody ? body->size() / 2 : body->size();
      // Slow bodies go out a piece per pause: one byte per `trickle`, or a fiftieth of the rate every 20 ms.
      using std::chrono::milliseconds;
      size_t piece = size_t{1} << 20;
      milliseconds pause{0};
      if (reply.trickle.count()) {
        piece = 1;
        pause = reply.trickle;
      } else if (reply.bytesPerSecond) {
        // 1000 bytes a second gives 20 bytes per pause. Rates under 50 still send one byte each
        // time, so about 50 a second is the slowest; `trickle` goes slower and wins when both are
        // set.
        piece = std::max<size_t>(1, reply.bytesPerSecond / 50);
        pause = milliseconds(20);
      }
      res.set_content_provider(
          body->size(), reply.contentType,
          [this, body, limit, piece, pause](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= limit || stopped) return false;  // drop the connection
            sleepFor(pause);
            return sink.write(body->data() + offset, std::min({length, limit - offset, piece}));
          });
    }
    // Counted down before the body is sent, so the peak covers waiting and delays but not slow
    // bodies.
    --inFlight;
  }
};

FakeCloud::FakeCloud(int port, const CloudCert& cert) : impl_(std::make_unique<Impl>(cert)) {
  std::ofstream(impl_->caFile) << impl_->ca.CertPem();
  auto& server = impl_->server;
  if (!server.is_valid()) throw std::runtime_error("fake cloud: TLS setup failed");
  // A connection occupies a pool thread while its reply is held or sent slowly, so the pool must
  // be larger than the number of requests a test holds at once. The short keep-alive soon frees
  // threads from idle connections.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_keep_alive_timeout(1);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
  server.Get(".*", handler);
  server.Post(".*", handler);
  port_ = port == 0 ? server.bind_to_any_port("127.0.0.1") : server.bind_to_port("127.0.0.1", port) ? port : -1;
  if (port_ <= 0) throw std::runtime_error("fake cloud: cannot bind 127.0.0.1");
  server.WidenBacklog();
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // stop() before the loop runs would be lost, and the destructor would wait for ever.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Held replies must be woken first: stopping waits for the pool's threads, which could otherwise
// sleep out a delay of a minute. `stopped` is set under the mutex so that no waiter misses the
// change between its check and its sleep.
FakeCloud::~FakeCloud() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopped = true;
  }
  impl_->stopping.notify_all();
  impl_->gathering.notify_all();
  impl_->server.stop();
  impl_->thread.join();
  std::error_code ignored;
  std::filesystem::remove_all(impl_->dir, ignored);
}

std::string FakeCloud::Url() const { return "https://127.0.0.1:" + std::to_string(port_); }
const std::string& FakeCloud::CaFile() const { return impl_->caFile; }

void FakeCloud::AddKey(const std::string& key, const std::string& whoami) {
  std::lock_guard lock(impl_->mu);
  impl_->whoami[key] = whoami;
}

void FakeCloud::AddUser(const std::string& username, const std::string& password, const std::string& key) {
  std::lock_guard lock(impl_->mu);
  impl_->users[username] = {password, key};
}

// Replaces an earlier route for the same target; replies already being sent keep the old one.
void FakeCloud::Route(const std::string& target, Reply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->routes[target] = std::make_shared<const Reply>(std::move(reply));
}

void FakeCloud::RouteFor(const std::string& key, const std::string& target, Reply reply) {
  // A request target cannot contain a newline, so one key's route never matches as a shared one.
  Route(key + "\n" + target, std::move(reply));
}

std::vector<Recorded> FakeCloud::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

// Compares the path without its query: "/api/v2/ns" also finds "/api/v2/ns?x=1".
std::vector<Recorded> FakeCloud::RequestsTo(const std::string& path) const {
  std::vector<Recorded> out;
  for (auto& r : Requests())
    if (r.path == path) out.push_back(r);
  return out;
}

void FakeCloud::ClearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
}

// True at once if such a request was recorded earlier; call ClearRequests() first to wait for a
// new one.
bool FakeCloud::AwaitRequest(const std::string& path, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mu);
  return impl_->arrived.wait_for(lock, limit, [&] {
    return std::ranges::any_of(impl_->requests, [&](const Recorded& r) { return r.path == path; });
  });
}

// The highest count since the server was made; ClearRequests() does not reset it.
int FakeCloud::PeakInFlight() const { return impl_->peak; }

}  // namespace orvik::test
