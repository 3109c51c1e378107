#pragma once
// One HTTPS request over libcurl. Every request of the program goes through here: for each hop the
// proxy its URL calls for by the program's own rule (proxy.hpp), TLS verified against the system's
// store (SSL_CERT_FILE / SSL_CERT_DIR honoured), an overall time limit, a cap on the body kept, paths
// sent as written, and redirects followed here, hop by hop, to the very target checked (url.hpp):
// never out of http(s), never from https down to http, never with the Authorization header to
// another scheme, host or port, and never with a request body (a 307 or 308) to another origin.
// A reply exists only once its whole header block has arrived.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/sink.hpp"
#include "core/stop.hpp"

namespace orvik::http {

inline constexpr std::chrono::milliseconds kRequestLimit{60'000};
// Spare capacity kept after a body, so a JSON reader that needs padding can read it in place.
inline constexpr size_t kBodySlack = 64;

struct Options {
  std::chrono::milliseconds Timeout = kRequestLimit;  // connection, redirects and body together
};

// What is known of a reply once its body starts.
struct Head {
  long Status = 0;
  uint64_t Length = 0;  // the announced Content-Length; 0 when there is none
};

struct Request {
  std::string Method = "GET";
  std::string Url;
  std::vector<std::string> Headers;  // "Name: value"
  std::string_view Body;             // sent when not empty
  size_t Cap = 0;                    // bytes of the body taken; past it the transfer stops (Response::Cut)
  // Ask for a compressed transfer and undo it (replies read whole). Otherwise the body is taken as
  // the bytes served: no coding asked for or undone (downloads, whose digests cover what is served).
  bool Compressed = false;
  // When set, the body goes here piece by piece as it arrives instead of into Response::Body, and
  // OnHead (when set) hears what is known of the reply before its first piece. An error from either
  // stops the transfer, and Send fails with that error unchanged.
  Sink BodyTo;
  std::function<Result<void>(const Head&)> OnHead;
  // Once requested, the transfer ends at once and Send fails with a cancelled error.
  StopToken Stop;
  // No proxy for any hop, whatever the rule would choose: the proxy auto-configuration's own file.
  bool Direct = false;
};

struct Response {
  long Status = 0;
  std::string Body;                // at most Cap bytes; empty when BodyTo took them
  bool Cut = false;                // the body went on past Cap: what came is only its beginning
  std::optional<Error> ReadError;  // the transport's, when the body broke off before its end
};

// Settings plus what its requests share: DNS answers and TLS sessions, and a few idle transfer
// handles whose connections the next request reuses (each handle serves one request at a time).
// Copies share all of it; all methods may be called from several threads at once.
class Client {
 public:
  Client() : Client(Options{}) {}
  explicit Client(Options options);
  // Fails only when no response arrived (network, time limit, TLS, redirects, a reply head cut
  // short), in the transport's words with Error::Net set; or when the request was cancelled
  // (ErrorKind::Cancelled) or its BodyTo or OnHead failed.
  Result<Response> Send(const Request& request) const;

 private:
  struct Shared;
  std::shared_ptr<const Shared> shared_;
};

// What verifies this process's TLS, as libcurl reports it once set up.
struct TlsInfo {
  std::string Backend;      // the TLS library in use (others libcurl could have used follow in brackets)
  std::string CurlVersion;  // libcurl's own
  std::string CaFile;       // the CA file that replaces the system's trust; "" when the system decides
};
TlsInfo Tls();

}  // namespace orvik::http
