#pragma once
// One member logged in on one server, and the authenticated requests made with it.
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/mask.hpp"
#include "core/sink.hpp"
#include "core/stop.hpp"

namespace orvik {

// The built-in server, fixed when the program is built.
std::string_view DefaultServer();

// Trims blanks and trailing "/", defaults to DefaultServer(), and checks for an https URL (http only
// to this machine) with a host and nothing that hides or follows it (a user name, a query, a fragment).
Result<std::string> NormalizeServer(std::string_view text);

// An API key. It can only be read on purpose, so it does not end up in a message or a log by accident.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string value) : value_(std::move(value)) {}
  std::string_view Reveal() const { return value_; }
  std::string Masked() const;

 private:
  std::string value_;
};

struct Session {
  std::string Server;  // normalised, never ending in "/"
  std::string Member;
  std::string NS;
  std::string Agent;
  Secret Key;
  http::Client Client;

  std::string MaskedKey() const { return Key.Masked(); }
};

using SessionPtr = std::shared_ptr<const Session>;

inline constexpr size_t kReplyCap = 32u << 20;

// GET Server + path with the key as bearer token and the cloud's status handling: 2xx gives the
// body, 401/403 "登录已失效", others the cloud's message. With `to`, the body of a success goes there
// piece by piece as it arrives and the text given back is empty (any other reply is read whole, for
// its message); an error from `to` ends the transfer and is given back unchanged. Once `stop` is
// requested the request ends at once, with a cancelled error.
Result<std::string> get(const Session& s, std::string_view path, StopToken stop = {}, const Sink& to = {});
// The message an error reply carries: its JSON "message" or "error", else its text cut to 200 bytes,
// with every spelling of the secret in it masked before the cut (one across it is masked whole). Fails
// only once `stop` is requested.
Result<std::string> errorMessage(std::string_view body, const Masking& secret = {}, const StopToken& stop = {});
// The error for a reply that does not decode.
Error badJson(Error decoderError);
// A request that got no reply: "连不上云端：" and why, or the cancel as it was.
Error unreachable(Error e);

template <class T>
Result<void> getJSON(const Session& s, std::string_view path, T& target, StopToken stop = {}) {
  auto body = get(s, path, stop);
  if (!body) return std::unexpected(std::move(body.error()));
  if (auto ok = json::Decode(*body, target); !ok) return std::unexpected(badJson(std::move(ok.error())));
  return {};
}

}  // namespace orvik
