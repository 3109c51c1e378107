#include "core/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "core/handle.hpp"
#include "core/http_options.hpp"
#include "core/prefault.hpp"
#include "core/proxy.hpp"
#include "core/system_log.hpp"
#include "core/text.hpp"
#include "core/transport_error.hpp"
#include "core/url.hpp"

namespace orvik::http {

OptionCalls& optionCalls() {
  static OptionCalls table{
      [](void* easy, int option, long value) {
        return static_cast<int>(curl_easy_setopt(static_cast<CURL*>(easy), static_cast<CURLoption>(option), value));
      },
      [](void* easy, int option, const char* value) {
        return static_cast<int>(curl_easy_setopt(static_cast<CURL*>(easy), static_cast<CURLoption>(option), value));
      }};
  return table;
}

namespace {

#ifdef __APPLE__
// The CA bundle macOS ships, for a TLS backend that cannot ask the Keychain.
constexpr const char* kMacCaFile = "/etc/ssl/cert.pem";

// Why Secure Transport could not be selected, for the one line that says so.
std::string sslsetRefusal(CURLsslset rc, const curl_ssl_backend** available) {
  if (rc == CURLSSLSET_TOO_LATE) return "TLS 后端已经选定了";
  if (rc == CURLSSLSET_NO_BACKENDS) return "它不带任何 TLS 后端";
  std::string names;
  for (auto b = available; b && *b; ++b) names += (names.empty() ? "" : "、") + std::string((*b)->name);
  return names.empty() ? "它没有这个后端" : "它只带 " + names;
}
#endif

// Sets libcurl up once. Returns the CA file to use when SSL_CERT_FILE names none: "" for the TLS
// backend's own trust.
const std::string& globalInit() {
  static const std::string systemCaFile = [] {
    std::string caFile;
#ifdef __APPLE__
    // macOS's libcurl verifies with LibreSSL against a bundle file of its own by default; its
    // Secure Transport backend asks the system's trust instead, so that a root an administrator put
    // in the Keychain (a company's TLS-inspecting proxy) counts as it does in Safari. Without it,
    // the backend it has verifies against the system's bundle, and the member is told why once.
    const curl_ssl_backend** available = nullptr;
    if (CURLsslset rc = curl_global_sslset(CURLSSLBACKEND_SECURETRANSPORT, nullptr, &available); rc != CURLSSLSET_OK) {
      caFile = kMacCaFile;
      const std::string notice = fmt::format(
          "Orvik：系统的 libcurl 不能改用 Secure Transport（{}），只好用它现有的 TLS 后端，按 {} "
          "验证证书；钥匙串里另加的根证书（比如公司代理的）不算数。",
          sslsetRefusal(rc, available), kMacCaFile);
      fmt::print(stderr, "{}\n", notice);
      SystemLog(notice);
    }
#endif
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return caFile;
  }();
  return systemCaFile;
}

// Whether the TLS backend reads a folder of CAs: Secure Transport refuses CURLOPT_CAPATH, and
// every request that set it would fail.
bool takesCaFolder() {
  Handle<CURL, curl_easy_cleanup> probe(curl_easy_init());
  return probe && optionCalls().text(probe.get(), CURLOPT_CAPATH, "/") == CURLE_OK;
}

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

constexpr int kMaxRedirects = 10;
// libcurl builds a request in at most 1 MiB and says "Out of memory" past it; a URL past this
// (a name of a megabyte in a path, say) is refused before.
constexpr size_t kMaxUrlBytes = 64u << 10;

// One transfer's state, seen by libcurl's callbacks; begun afresh for each hop of a redirect chain.
struct Transfer {
  const Request* request;
  CURL* easy;
  // The reply head being read: a status line starts one, a blank line completes it.
  bool headComplete = false;

  Head head;
  bool started = false;
  bool redirect = false;  // the reply is a redirect to follow: its body is not wanted
  size_t taken = 0;       // body bytes kept or handed to the sink
  std::string body;
  size_t faulted = 0;  // how much of body's buffer is faulted in
  bool cut = false;
  std::optional<Error> refused;  // the sink's error

  void begin() {
    headComplete = started = redirect = cut = false;
    head = {};
    taken = faulted = 0;
    body.clear();
  }
};

// The absolute target of a redirect reply, as libcurl reads its Location (the first that is not
// empty, resolved against the request); nothing for any other reply.
std::optional<std::string> redirectTarget(CURL* easy) {
  long status = 0;
  char* target = nullptr;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (!IsRedirect(status) || curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target || !*target)
    return std::nullopt;
  return target;
}

size_t onHeader(char* data, size_t, size_t n, void* p) {
  auto& t = *static_cast<Transfer*>(p);
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) t.headComplete = false;
  else if (line == "\r\n" || line == "\n") t.headComplete = true;
  return n;
}

// The reply's head, once, as its body begins: whether a body is wanted, and what is known of it.
Result<void> onBodyBegins(Transfer& t) {
  const Request& r = *t.request;
  t.started = true;
  t.redirect = redirectTarget(t.easy).has_value();
  if (t.redirect) return {};  // a redirect's body is not wanted
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.head.Status);
  if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
    t.head.Length = static_cast<uint64_t>(length);
  if (r.BodyTo) return r.OnHead ? r.OnHead(t.head) : Result<void>();
  // Reserve once from Content-Length (only a hint: it may lie, or count compressed bytes), so
  // large bodies are not copied while they grow. Untouched reserved pages cost no memory.
  if (t.head.Length > 0) t.body.reserve(std::min<size_t>(t.head.Length, r.Cap) + kBodySlack);
  return {};
}

// Keeps a piece of the body, growing by doubling but never past the cap (plus the slack).
void keep(Transfer& t, std::string_view piece) {
  const size_t cap = t.request->Cap;
  if (t.body.size() + piece.size() > t.body.capacity()) {
    t.body.reserve(std::min(std::max(t.body.capacity() * 2, t.body.size() + piece.size()), cap + kBodySlack));
    t.faulted = t.body.size();
  }
  // A few MiB ahead of what has come: never much of a reservation that a lying length made.
  if (t.body.size() + piece.size() > t.faulted) {
    const size_t ahead = std::min(t.body.capacity(), t.body.size() + piece.size() + (4u << 20));
    prefault(t.body.data() + t.faulted, ahead - t.faulted);
    t.faulted = ahead;
  }
  t.body.append(piece);
}

size_t onWrite(char* data, size_t, size_t n, void* p) {
  auto& t = *static_cast<Transfer*>(p);
  const Request& r = *t.request;
  // Any count but n stops the transfer.
  if (!t.started) {
    if (auto ok = onBodyBegins(t); !ok) {
      t.refused = std::move(ok.error());
      return 0;
    }
  }
  if (t.redirect) return n;
  const size_t take = std::min(n, r.Cap - t.taken);
  if (take > 0) {
    if (!r.BodyTo) {
      keep(t, {data, take});
    } else if (auto ok = r.BodyTo({data, take}); !ok) {
      t.refused = std::move(ok.error());
      return 0;
    }
    t.taken += take;
  }
  if (take < n) {
    t.cut = true;
    return 0;  // the rest is not wanted
  }
  return n;
}

// A transfer handle and the multi handle that runs it (and keeps its idle connections).
struct Slot {
  Handle<CURL, curl_easy_cleanup> easy{curl_easy_init()};
  Handle<CURLM, curl_multi_cleanup> multi{curl_multi_init()};
};

// Runs the transfer on its slot's multi handle, whose wait a stop wakes at once. Returns false when
// the stop came first.
bool perform(Slot& slot, StopToken stop, CURLcode& result) {
  CURLM* multi = slot.multi.get();
  if (curl_multi_add_handle(multi, slot.easy.get()) != CURLM_OK) {
    result = CURLE_FAILED_INIT;
    return true;
  }
  StopCallback wake(stop, [multi] { curl_multi_wakeup(multi); });
  bool finished = false;
  while (!finished) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      CURLMsg* msg = curl_multi_info_read(multi, &left);
      result = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_FAILED_INIT;
      finished = true;
    } else if (stop.StopRequested()) {
      break;
    } else {
      // libcurl shortens the wait to its own next deadline (the time limit among them).
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
  curl_multi_remove_handle(multi, slot.easy.get());
  return finished || !stop.StopRequested();
}

#define OPT(name) name, #name

// Sets options and checks each one; remembers the first that libcurl refused.
struct Setter {
  CURL* easy;
  const char* refused = nullptr;
  CURLcode code = CURLE_OK;

  CURLcode check(CURLcode rc, const char* name) {
    if (rc != CURLE_OK && !refused) {
      refused = name;
      code = rc;
    }
    return rc;
  }
  void number(CURLoption o, const char* name, long v) {
    check(static_cast<CURLcode>(optionCalls().number(easy, o, v)), name);
  }
  void text(CURLoption o, const char* name, const char* v) {
    check(static_cast<CURLcode>(optionCalls().text(easy, o, v)), name);
  }
  template <class P>
  void pointer(CURLoption o, const char* name, P v) {
    check(curl_easy_setopt(easy, o, v), name);
  }
  // The protocols a request may use: the text form where libcurl knows it, else the bit mask that
  // releases before 7.85 take.
  void protocols(const char* text, long mask) {
#if LIBCURL_VERSION_NUM >= 0x075500
    auto rc = static_cast<CURLcode>(optionCalls().text(easy, CURLOPT_PROTOCOLS_STR, text));
    if (rc == CURLE_OK) return;
    if (rc != CURLE_UNKNOWN_OPTION) {
      check(rc, "CURLOPT_PROTOCOLS_STR");
      return;
    }
#else
    (void)text;
#endif
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    number(OPT(CURLOPT_PROTOCOLS), mask);
#pragma GCC diagnostic pop
  }
};

// The request's headers as given, and the same without Authorization for a hop to another origin.
struct HeaderLists {
  Handle<curl_slist, curl_slist_free_all> own, anonymous;
};

Result<HeaderLists> headerLists(const std::vector<std::string>& given) {
  HeaderLists lists;
  for (const auto& h : given) {
    for (auto* list : {&lists.own, &lists.anonymous}) {
      if (list == &lists.anonymous && AsciiLower(std::string_view(h).substr(0, 14)) == "authorization:") continue;
      curl_slist* grown = curl_slist_append(list->get(), h.c_str());
      if (!grown) return std::unexpected(Fail("内存不足"));
      list->release();
      list->reset(grown);
    }
  }
  return lists;
}

// What every hop of a request shares: how it is sent and where its reply goes.
void setForRequest(Setter& set, const Request& request, Transfer& transfer, char* errbuf) {
  set.pointer(OPT(CURLOPT_ERRORBUFFER), errbuf);
  set.number(OPT(CURLOPT_NOSIGNAL), 1L);
  set.number(OPT(CURLOPT_PATH_AS_IS), 1L);            // no dot-segment removal: a path goes out as written
  set.text(OPT(CURLOPT_USERAGENT), "orvik-desktop");  // every request the program makes
  set.protocols("http,https", CURLPROTO_HTTP | CURLPROTO_HTTPS);
  // Redirects are followed by Send, each hop checked by the rule that also picks it.
  set.number(OPT(CURLOPT_FOLLOWLOCATION), 0L);
  if (request.Compressed) set.text(OPT(CURLOPT_ACCEPT_ENCODING), "");
  else set.number(OPT(CURLOPT_HTTP_CONTENT_DECODING), 0L);
  // Only the program's own rule decides (for each hop): "" is direct whatever libcurl would read,
  // and an empty no-proxy list keeps libcurl's own reading of NO_PROXY out of it.
  set.text(OPT(CURLOPT_NOPROXY), "");
  // A proxy's answer to CONNECT is its own, never the cloud's head.
  set.number(OPT(CURLOPT_SUPPRESS_CONNECT_HEADERS), 1L);
  set.pointer(OPT(CURLOPT_HEADERFUNCTION), &onHeader);
  set.pointer(OPT(CURLOPT_HEADERDATA), &transfer);
  // Bodies handed on as they arrive (the builds) come in large pieces: fewer calls, fewer writes.
  if (request.BodyTo) set.number(OPT(CURLOPT_BUFFERSIZE), 512L << 10);
  set.pointer(OPT(CURLOPT_WRITEFUNCTION), &onWrite);
  set.pointer(OPT(CURLOPT_WRITEDATA), &transfer);
}

// One hop: where it goes, through which proxy, within what is left of the limit, with which headers.
void setForHop(Setter& set, const Hop& hop, const std::string& proxy, std::chrono::milliseconds limit,
               curl_slist* headers) {
  set.number(OPT(CURLOPT_TIMEOUT_MS), static_cast<long>(limit.count()));
  set.text(OPT(CURLOPT_PROXY), proxy.c_str());
  set.text(OPT(CURLOPT_URL), hop.Url.c_str());
  set.pointer(OPT(CURLOPT_HTTPHEADER), headers);
  if (hop.Method == "POST") {
    set.pointer(OPT(CURLOPT_POSTFIELDSIZE_LARGE), static_cast<curl_off_t>(hop.Body.size()));
    set.pointer(OPT(CURLOPT_POSTFIELDS), hop.Body.data());
  } else {
    set.number(OPT(CURLOPT_HTTPGET), 1L);
  }
  set.pointer(OPT(CURLOPT_CUSTOMREQUEST), hop.Method == "GET" || hop.Method == "POST" ? nullptr : hop.Method.c_str());
}

// What a hop that ran came to: the reply, or where its redirect points, or why there is neither.
struct HopEnd {
  Result<Response> reply;
  std::optional<std::string> redirect;
};

// Whether a hop to `url` goes through `proxy` by CONNECT: an HTTP(S) proxy, to an https URL.
bool tunnelled(std::string_view url, const ProxyChoice& proxy) {
  const auto to = ParseUrl(url), via = ParseUrl(proxy.Proxy);
  return to && via && to->Scheme == "https" && (via->Scheme == "http" || via->Scheme == "https");
}

HopEnd endOfHop(CURL* c, CURLcode rc, Transfer& transfer, const char* errbuf, const Hop& hop,
                const ProxyChoice& proxy) {
  long status = 0, connectStatus = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  const HopFailure failure{.Code = rc,
                           .Words = libcurlWords(rc, errbuf, proxy.Proxy),
                           .ConnectStatus = connectStatus,
                           .Tunnelled = !proxy.Proxy.empty() && tunnelled(hop.Url, proxy)};
  const bool ended = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && transfer.cut);
  // No whole head, no reply.
  if (!transfer.headComplete)
    return {std::unexpected(ended ? netError(NetFailure::Broken, rc, "云端的答复在头部中途断了")
                                  : transportError(failure, proxy))};
  // Only a proxy asks for its own password: the cloud has said nothing.
  if (status == 407 && !proxy.Proxy.empty()) return {std::unexpected(proxyRefused(status, proxy, rc, ""))};
  if (auto target = redirectTarget(c)) {
    // A redirect broken off is a chain that never reached its answer.
    if (!ended) return {std::unexpected(readError(failure))};
    return {Response{.Status = status}, std::move(target)};
  }
  Response r{.Status = status, .Body = std::move(transfer.body), .Cut = transfer.cut};
  if (!ended) r.ReadError = readError(failure);
  return {std::move(r)};
}

}  // namespace

struct Client::Shared {
  Options options;
  ProxyEnv proxies = ProxyEnv::FromEnvironment();
  // libcurl reads no CA locations from the environment; OpenSSL programs honour these two. A
  // backend that reads no CA folder is not given one.
  std::string caFile = envOr("SSL_CERT_FILE"), caDir = envOr("SSL_CERT_DIR");
  // DNS answers and TLS sessions are shared between threads (which libcurl supports); connections
  // are not: each stays with the slot that opened it.
  Handle<CURLSH, curl_share_cleanup> share{curl_share_init()};
  mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  // Idle slots, each used by one request at a time; a few are kept for their connections.
  static constexpr size_t kIdleSlots = 4;
  mutable std::mutex poolMu;
  mutable std::vector<std::unique_ptr<Slot>> idle;

  Shared(Options o, const std::string& systemCaFile) : options(o) {
    if (caFile.empty()) caFile = systemCaFile;
    if (!caDir.empty() && !takesCaFolder()) caDir.clear();
    curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &lock);
    curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &unlock);
    curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this);
    for (auto data : {CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS})
      curl_share_setopt(share.get(), CURLSHOPT_SHARE, data);
  }
  ~Shared() { idle.clear(); }  // before the share they use
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* p) {
    static_cast<const Shared*>(p)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* p) { static_cast<const Shared*>(p)->locks[data].unlock(); }

  // A slot for one request: an idle one, or a new one. It goes back to the pool only after a
  // transfer that ended well: libcurl keeps state from a failed one (a handle whose transfer ended
  // in CURLE_UNSUPPORTED_PROTOCOL refuses options afterwards).
  class Lease {
   public:
    explicit Lease(const Shared& sh) : sh_(sh), slot_(sh.take()) {}
    ~Lease() {
      if (healthy) sh_.give(std::move(slot_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Slot& get() { return *slot_; }
    CURL* easy() { return slot_->easy.get(); }
    CURLM* multi() { return slot_->multi.get(); }
    bool healthy = false;

   private:
    const Shared& sh_;
    std::unique_ptr<Slot> slot_;
  };

  // What the peer's certificate is checked against, and the handle's share of DNS and TLS sessions.
  void setTrust(Setter& set) const {
    set.pointer(OPT(CURLOPT_SHARE), share.get());
    if (!caFile.empty()) {
      set.text(OPT(CURLOPT_CAINFO), caFile.c_str());
      set.text(OPT(CURLOPT_PROXY_CAINFO), caFile.c_str());
    }
#ifdef __APPLE__
    // Secure Transport asks the Keychain only while no CA file is set, and a libcurl older than 8.6.0
    // sets its compiled-in bundle in every handle (curl issue 12663): unset it, each request.
    else {
      set.pointer(OPT(CURLOPT_CAINFO), static_cast<const char*>(nullptr));
      set.pointer(OPT(CURLOPT_PROXY_CAINFO), static_cast<const char*>(nullptr));
    }
#endif
    if (!caDir.empty()) {
      set.text(OPT(CURLOPT_CAPATH), caDir.c_str());
      set.text(OPT(CURLOPT_PROXY_CAPATH), caDir.c_str());
    }
  }

 private:
  std::unique_ptr<Slot> take() const {
    {
      std::lock_guard guard(poolMu);
      if (!idle.empty()) {
        auto slot = std::move(idle.back());
        idle.pop_back();
        return slot;
      }
    }
    return std::make_unique<Slot>();
  }
  void give(std::unique_ptr<Slot> slot) const {
    curl_easy_reset(slot->easy.get());  // options only (they point into the finished request): the connections stay
    std::lock_guard guard(poolMu);
    if (idle.size() < kIdleSlots) idle.push_back(std::move(slot));
  }
};

Client::Client(Options options) { shared_ = std::make_shared<const Shared>(options, globalInit()); }

Result<Response> Client::Send(const Request& request) const {
  if (request.Stop.StopRequested()) return std::unexpected(RequestCancelled());
  const Shared& sh = *shared_;
  Shared::Lease slot(sh);
  if (!slot.easy() || !slot.multi()) return std::unexpected(Fail("内存不足"));
  auto headers = headerLists(request.Headers);
  if (!headers) return std::unexpected(std::move(headers.error()));

  CURL* c = slot.easy();
  Transfer transfer{.request = &request, .easy = c};
  std::array<char, CURL_ERROR_SIZE> errbuf{};
  Setter set{c};
  setForRequest(set, request, transfer, errbuf.data());
  sh.setTrust(set);

  const std::string home = OriginOf(request.Url);
  const auto start = std::chrono::steady_clock::now();
  // One limit for the whole chain, the system's proxy look-up included.
  const auto left = [&] {
    return sh.options.Timeout -
           std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  };
  Hop hop{.Url = request.Url, .Method = request.Method, .Body = request.Body};
  for (int redirects = 0;; ++redirects) {
    if (hop.Url.size() > kMaxUrlBytes)
      return std::unexpected(Fail(fmt::format("请求的地址超过 {} KiB，没有发出", kMaxUrlBytes >> 10)));
    // Each hop goes through the proxy its own URL calls for.
    const ProxyChoice proxy = request.Direct ? ProxyChoice{} : chooseProxy(hop.Url, sh.proxies, left(), request.Stop);
    if (request.Stop.StopRequested()) return std::unexpected(RequestCancelled());
    if (auto unusable = unusableProxy(proxy)) return std::unexpected(std::move(*unusable));
    const auto limit = left();
    if (limit.count() <= 0)
      return std::unexpected(
          netError(NetFailure::TimedOut, CURLE_OPERATION_TIMEDOUT, std::string(sentence(NetFailure::TimedOut))));
    setForHop(set, hop, proxy.Proxy, limit, OriginOf(hop.Url) == home ? headers->own.get() : headers->anonymous.get());
    if (set.refused)
      return std::unexpected(netError(NetFailure::Unsafe, set.code,
                                      fmt::format("这个 libcurl 不接受 {}，为安全起见请求没有发出", set.refused)));

    transfer.begin();
    errbuf[0] = '\0';
    CURLcode rc = CURLE_OK;
    if (!perform(slot.get(), request.Stop, rc)) return std::unexpected(RequestCancelled());
    if (transfer.refused) return std::unexpected(std::move(*transfer.refused));
    HopEnd end = endOfHop(c, rc, transfer, errbuf.data(), hop, proxy);
    if (!end.redirect) {
      slot.healthy = end.reply && rc == CURLE_OK;
      return std::move(end.reply);
    }
    if (redirects == kMaxRedirects)
      return std::unexpected(netError(NetFailure::Redirect, CURLE_TOO_MANY_REDIRECTS,
                                      fmt::format("转向超过 {} 次，已停下", kMaxRedirects)));
    auto next = NextHop(hop, end.reply->Status, *end.redirect, home);
    if (!next) return std::unexpected(std::move(next.error()));
    hop = std::move(*next);
  }
}

TlsInfo Tls() {
  const std::string& systemCaFile = globalInit();
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  const std::string given = envOr("SSL_CERT_FILE");
  return {.Backend = v && v->ssl_version ? v->ssl_version : "",
          .CurlVersion = v && v->version ? v->version : "",
          .CaFile = given.empty() ? systemCaFile : given};
}

}  // namespace orvik::http
