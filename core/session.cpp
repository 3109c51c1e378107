#include "core/session.hpp"

#include <optional>

#include <fmt/format.h>

#include "core/text.hpp"
#include "core/url.hpp"
#include "core/wire.hpp"

#ifndef ORVIK_DEFAULT_SERVER
#error "ORVIK_DEFAULT_SERVER is set by the build"
#endif

namespace orvik {

std::string_view DefaultServer() { return ORVIK_DEFAULT_SERVER; }

std::string Secret::Masked() const { return maskKey(value_); }

Result<std::string> NormalizeServer(std::string_view text) {
  std::string_view s = TrimSpace(text);
  while (s.ends_with('/')) s.remove_suffix(1);
  std::string server(s.empty() ? DefaultServer() : s);
  auto target = http::ParseUrl(server);
  // A name before the host would be shown as if it were the server, and a query or a fragment would
  // end up in, or cut, every request's path.
  if (!target || (target->Scheme != "https" && target->Scheme != "http") || target->Host.empty() || target->UserInfo ||
      target->Query || target->Fragment)
    return std::unexpected(Fail("云端地址不对：" + quote(text)));
  // The password and the key would cross the network as they are typed.
  if (target->Scheme == "http" && !http::IsThisMachine(target->Host))
    return std::unexpected(Fail("云端地址不对：" + quote(text) +
                                "。http:// 不加密，密码和 apikey 会原样经过网络，所以只有本机的地址（localhost、"
                                "127.0.0.1、[::1]）才能用 http://，别的地址请用 https://"));
  return server;
}

namespace {

// A GET of Server + path with the key as bearer token; at most kReplyCap bytes of its body kept.
http::Request authorizedGet(const Session& s, std::string_view path, StopToken stop) {
  http::Request req{.Url = s.Server + std::string(path), .Cap = kReplyCap, .Compressed = true, .Stop = std::move(stop)};
  req.Headers.push_back("Authorization: Bearer " + std::string(s.Key.Reveal()));
  return req;
}

// What a GET's reply means, `body` being what came of it: nothing for the whole of a success, else
// the error to give.
std::optional<Error> fault(const Session& s, const http::Response& r, std::string_view body, const StopToken& stop) {
  if (r.ReadError) return *r.ReadError;
  if (r.Status == 401 || r.Status == 403) return MakeAPIError(static_cast<int>(r.Status), "登录已失效，请重新登录");
  if (r.Status >= 200 && r.Status <= 299) {
    // Handed on cut short, a text or record would pass for the whole.
    if (r.Cut) return Fail(fmt::format("云端的答复超过 {} MiB，没有读取", kReplyCap >> 20));
    return std::nullopt;
  }
  // A server (or a proxy before it) may echo the request back, key and all.
  auto message = errorMessage(body, keyMasking(s.Key.Reveal()), stop);
  if (!message) return std::move(message.error());
  return MakeAPIError(static_cast<int>(r.Status), std::move(*message));
}

}  // namespace

Result<std::string> get(const Session& s, std::string_view path, StopToken stop, const Sink& to) {
  http::Request req = authorizedGet(s, path, stop);
  std::string other;  // with `to`: the body of a reply that is not a success, for its message
  bool success = false, refused = false;
  if (to) {
    req.OnHead = [&](const http::Head& head) -> Result<void> {
      success = head.Status >= 200 && head.Status <= 299;
      return {};
    };
    req.BodyTo = [&](std::string_view piece) -> Result<void> {
      if (!success) {
        other.append(piece);
        return {};
      }
      auto taken = to(piece);
      refused = !taken;
      return taken;
    };
  }
  auto r = s.Client.Send(req);
  if (!r) return std::unexpected(refused ? std::move(r.error()) : unreachable(std::move(r.error())));
  if (auto e = fault(s, *r, to ? other : r->Body, stop)) return std::unexpected(std::move(*e));
  return std::move(r->Body);
}

Result<std::string> errorMessage(std::string_view body, const Masking& secret, const StopToken& stop) {
  constexpr size_t kShown = 200;
  const auto masked = [&](std::string_view text, size_t shown) -> Result<std::string> {
    auto m = maskIn(text, secret, shown, stop);
    if (!m) return std::unexpected(RequestCancelled());
    return std::move(m->Text);
  };
  wire::ErrorReply reply;
  if (json::Decode(body, reply) && !(reply.Message.empty() && reply.Error.empty()))
    return masked(reply.Message.empty() ? reply.Error : reply.Message, kWholeText);
  const std::string clean = dropInvalidUtf8(body);
  const std::string_view text = TrimSpace(clean);
  // Masked before the cut, as far as it: a secret across the cut goes whole.
  auto shown = masked(text, kShown);
  if (!shown || text.size() <= kShown) return shown;
  return shown->substr(0, kShown) + "…";
}

Error badJson(Error decoderError) { return Wrap("云端答复不是合法 JSON：", std::move(decoderError)); }

Error unreachable(Error e) { return e.IsCancelled() ? std::move(e) : Wrap("连不上云端：", std::move(e)); }

}  // namespace orvik
