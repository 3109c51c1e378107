#pragma once
// One HTTPS request over libcurl. Every request of the program goes through here: the proxy from
// the environment, TLS verified against the system's store (SSL_CERT_FILE / SSL_CERT_DIR honoured),
// an overall time limit, a cap on the body kept, and redirects that never leave http(s), never go
// from https down to http, and never carry the Authorization header to another scheme, host or port.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace orvik::http {

inline constexpr std::chrono::milliseconds kRequestLimit{60'000};
// Spare capacity kept after a body, so a JSON reader that needs padding can read it in place.
inline constexpr size_t kBodySlack = 64;

struct Options {
  std::chrono::milliseconds Timeout = kRequestLimit;  // connection, redirects and body together
};

struct Request {
  std::string Method = "GET";
  std::string Url;
  std::vector<std::string> Headers;  // "Name: value"
  std::string_view Body;             // sent when not empty
  size_t Cap = 0;                    // bytes of the body kept; past it the transfer stops, silently
  // Sees each kept piece of the body as it arrives (for hashing while downloading).
  std::function<void(std::string_view)> OnData;
};

struct Response {
  long Status = 0;
  std::string Body;       // at most Cap bytes
  std::string ReadError;  // the transport's words when the body broke off before its end
};

// Settings plus a shared pool of connections and TLS sessions. Copies share the pool; all
// methods may be called from several threads at once.
class Client {
 public:
  Client() : Client(Options{}) {}
  explicit Client(Options options);
  // Fails only when no response arrived (network, time limit, TLS, redirects), in the transport's words.
  Result<Response> Send(const Request& request) const;

 private:
  struct Shared;
  std::shared_ptr<const Shared> shared_;
};

}  // namespace orvik::http
