#include "http.hpp"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <strings.h>
#include <mutex>
#include <optional>

#include "handle.hpp"
#include "proxy.hpp"

namespace orvik::http {
namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// One transfer's state, seen by libcurl's callbacks.
struct Transfer {
  const Request* request;
  CURL* easy;
  Head head;
  bool started = false;
  size_t taken = 0;  // body bytes kept or handed to the sink
  std::string body;
  bool cut = false;
  std::optional<Error> refused;  // the sink's error
};

size_t onWrite(char* data, size_t, size_t n, void* p) {
  auto& t = *static_cast<Transfer*>(p);
  const Request& r = *t.request;
  if (!t.started) {
    t.started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.head.Status);
    if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      t.head.Length = static_cast<uint64_t>(length);
    // Reserve once from Content-Length (only a hint: it may lie), so large bodies are not copied
    // while they grow, with room after the end for the JSON reader's padding. Untouched reserved
    // pages cost no memory.
    if (!r.Sink && t.head.Length > 0) t.body.reserve(std::min<size_t>(t.head.Length, r.Cap) + kBodySlack);
  }
  const size_t take = std::min(n, r.Cap - t.taken);
  if (take > 0) {
    if (r.Sink) {
      if (auto ok = r.Sink(t.head, {data, take}); !ok) {
        t.refused = std::move(ok.error());
        return 0;  // any count but n stops the transfer
      }
    } else {
      t.body.append(data, take);
    }
    t.taken += take;
  }
  if (take < n) {
    t.cut = true;
    return 0;  // the rest is not wanted
  }
  return n;
}

Error cancelled() { return Error{.Kind = ErrorKind::Cancelled, .Text = "请求已取消"}; }

// Runs the transfer on a multi handle of its own, so that a stop can wake the wait at once.
// Returns false when the stop came first.
bool perform(CURL* easy, StopToken stop, CURLcode& result) {
  Handle<CURLM, curl_multi_cleanup> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
    result = CURLE_OUT_OF_MEMORY;
    return true;
  }
  StopCallback wake(stop, [&] { curl_multi_wakeup(multi.get()); });
  bool finished = false;
  while (!finished) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (running == 0) {
      int left = 0;
      CURLMsg* msg = curl_multi_info_read(multi.get(), &left);
      result = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_FAILED_INIT;
      finished = true;
    } else if (stop.StopRequested()) {
      break;
    } else {
      // libcurl shortens the wait to its own next deadline (the time limit among them).
      curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
  }
  curl_multi_remove_handle(multi.get(), easy);
  return finished || !stop.StopRequested();
}

}  // namespace

struct Client::Shared {
  Options options;
  ProxyEnv proxies = ProxyEnv::FromEnvironment();
  // libcurl reads no CA locations from the environment; OpenSSL programs honour these two.
  std::string caFile = envOr("SSL_CERT_FILE"), caDir = envOr("SSL_CERT_DIR");
  Handle<CURLSH, curl_share_cleanup> share{curl_share_init()};
  mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  explicit Shared(Options o) : options(o) {
    curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &lock);
    curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &unlock);
    curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this);
    for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS})
      curl_share_setopt(share.get(), CURLSHOPT_SHARE, data);
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* p) {
    static_cast<const Shared*>(p)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* p) { static_cast<const Shared*>(p)->locks[data].unlock(); }
};

Client::Client(Options options) {
  globalInit();
  shared_ = std::make_shared<const Shared>(options);
}

Result<Response> Client::Send(const Request& request) const {
  const Shared& sh = *shared_;
  Handle<CURL, curl_easy_cleanup> easy(curl_easy_init());
  Handle<curl_slist, curl_slist_free_all> headers;
  for (const auto& h : request.Headers) {
    curl_slist* grown = curl_slist_append(headers.get(), h.c_str());
    if (!grown) return std::unexpected(Fail("out of memory"));
    headers.release();
    headers.reset(grown);
  }
  if (!easy) return std::unexpected(Fail("out of memory"));

  if (request.Stop.StopRequested()) return std::unexpected(cancelled());
  Transfer transfer{.request = &request, .easy = easy.get()};
  std::array<char, CURL_ERROR_SIZE> errbuf{};
  const bool https = strncasecmp(request.Url.c_str(), "https:", 6) == 0;
  const std::string proxy = proxyFor(request.Url, sh.proxies);

  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(c, CURLOPT_SHARE, sh.share.get());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(sh.options.Timeout.count()));
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Once on https, stay on https. (libcurl already keeps Authorization to the original origin.)
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());  // "" means direct, whatever libcurl would read
  if (!sh.caFile.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, sh.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_PROXY_CAINFO, sh.caFile.c_str());
  }
  if (!sh.caDir.empty()) {
    curl_easy_setopt(c, CURLOPT_CAPATH, sh.caDir.c_str());
    curl_easy_setopt(c, CURLOPT_PROXY_CAPATH, sh.caDir.c_str());
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf.data());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  if (request.Method == "POST") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.Body.data());
  } else if (request.Method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
  }

  CURLcode rc = CURLE_OK;
  if (!perform(c, request.Stop, rc)) return std::unexpected(cancelled());
  if (transfer.refused) return std::unexpected(std::move(*transfer.refused));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  std::string why = errbuf[0] ? errbuf.data() : curl_easy_strerror(rc);

  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && transfer.cut))
    return Response{.Status = status, .Body = std::move(transfer.body)};
  // A redirect status here means the chain broke before the final answer arrived.
  const bool answered = status != 0 && (status < 300 || status >= 400);
  if (!answered) return std::unexpected(Fail(std::move(why)));
  return Response{.Status = status, .Body = std::move(transfer.body), .ReadError = std::move(why)};
}

}  // namespace orvik::http
