#include "http.hpp"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <strings.h>
#include <mutex>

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

struct Sink {
  const Request* request;
  CURL* easy;
  std::string body;
  bool cut = false;
  bool sized = false;
};

size_t onWrite(char* data, size_t, size_t n, void* p) {
  auto& s = *static_cast<Sink*>(p);
  if (!s.sized) {
    // Reserve once from Content-Length (only a hint: it may lie), so large bodies are not copied
    // while they grow, with room after the end for the JSON reader's padding. Untouched reserved
    // pages cost no memory.
    s.sized = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(s.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      s.body.reserve(std::min<size_t>(static_cast<size_t>(length), s.request->Cap) + kBodySlack);
  }
  size_t room = s.request->Cap - s.body.size();
  size_t take = std::min(n, room);
  s.body.append(data, take);
  if (take > 0 && s.request->OnData) s.request->OnData({data, take});
  if (take < n) {
    s.cut = true;
    return CURL_WRITEFUNC_ERROR;  // stop the transfer: the rest is not wanted
  }
  return n;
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

  Sink sink{.request = &request, .easy = easy.get()};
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
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (request.Method == "POST") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.Body.data());
  } else if (request.Method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
  }

  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  std::string why = errbuf[0] ? errbuf.data() : curl_easy_strerror(rc);

  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && sink.cut))
    return Response{.Status = status, .Body = std::move(sink.body)};
  // A redirect status here means the chain broke before the final answer arrived.
  const bool answered = status != 0 && (status < 300 || status >= 400);
  if (!answered) return std::unexpected(Fail(std::move(why)));
  return Response{.Status = status, .Body = std::move(sink.body), .ReadError = std::move(why)};
}

}  // namespace orvik::http
