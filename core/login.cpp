/*
 * Turns a key, a user name and password, or the login saved on disk into a shared session, after
 * the server has confirmed the key. Every route ends in keyLogin, which checks the key's form,
 * asks whoami and picks the namespace and agent. The password route first trades the password for
 * a key at /device/login, then hands on the same client; the saved route reads its settings file,
 * then the key file those settings lead to. Sessions stay mutable until shared() wraps them as
 * const, so any adjustment comes before that.
 */
#include "core/login.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/fs.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "core/wire.hpp"

namespace orvik {
namespace {

using wire::IssuedKey;
using wire::SavedLogin;
using wire::Whoami;

constexpr size_t kSavedLoginCap = 1u << 20;
// 65,536 bytes, the limit for a key file; the settings file above gets 1,048,576.
constexpr size_t kKeyFileCap = 64u << 10;

// `server` is already normalised; `client` carries the DNS answers and TLS sessions of whatever the
// login asked before.
Result<Session> keyLogin(std::string server, std::string_view key, http::Client client, const StopToken& stop) {
  std::string_view trimmed = TrimSpace(key);
  // A control byte (a NUL, a line break) would cut or split the Authorization header.
  const bool controls = std::ranges::any_of(trimmed, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  // Checked before anything is sent, so a malformed key costs no request. The 20 bytes count the
  // five of the prefix: at least 15 must follow it.
  if (!trimmed.starts_with("kyvk_") || trimmed.size() < 20 || controls)
    return std::unexpected(Fail("apikey 格式不对：应以 kyvk_ 开头"));

  // Server, key and client go in first because getJSON asks whoami through this session. The key
  // is copied, so the caller's buffer need not outlive the call.
  Session s{.Server = std::move(server), .Key = Secret(std::string(trimmed)), .Client = std::move(client)};
  Whoami who;
  if (auto ok = getJSON(s, "/api/v2/whoami", who, stop); !ok) {
    const Error& e = ok.error();
    // Both statuses become the one credentials error; any other failure goes back as it came.
    if (e.IsApi() && (e.Api.Status == 401 || e.Api.Status == 403)) return std::unexpected(CredentialsError());
    return std::unexpected(std::move(ok.error()));
  }
  s.Member = who.Member;
  // A default without an agent name counts as no default: the first listed agent is taken then,
  // and an account with neither is refused.
  if (who.Default && !who.Default->Agent.empty()) {
    s.NS = who.Default->NS;
    s.Agent = who.Default->Agent;
  } else if (!who.Agents.empty()) {
    s.NS = who.Agents.front().NS;
    s.Agent = who.Agents.front().Agent;
  } else {
    return std::unexpected(Fail("账号 " + who.Member + " 还没有可用的 agent，请联系管理员"));
  }
  return s;
}

Result<SessionPtr> shared(Result<Session> s) {
  if (!s) return std::unexpected(std::move(s.error()));
  return std::make_shared<const Session>(std::move(*s));
}

}  // namespace

Result<SessionPtr> LoginWithKey(std::string_view server, std::string_view key, const http::Options& options,
                                StopToken stop) {
  auto normalized = NormalizeServer(server);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  return shared(keyLogin(std::move(*normalized), key, http::Client(options), stop));
}

Result<SessionPtr> LoginWithPassword(std::string_view server, std::string_view username, std::string_view password,
                                     std::string_view label, const http::Options& options, StopToken stop) {
  auto normalized = NormalizeServer(server);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  // Invalid UTF-8 becomes U+FFFD instead of failing the login.
  const std::string sent = ReplaceInvalidUtf8(password);
  nlohmann::ordered_json body = {{"username", TrimSpace(username)},
                                 {"password", sent},
                                 {"label", label.empty() ? deviceLabel() : std::string(label)}};
  // The user name and label may still hold invalid UTF-8, such as a character cut by labelForHost;
  // with the default handler dump would throw on it.
  const std::string encoded = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  http::Client client(options);
  auto r = client.Send({.Method = "POST",
                        .Url = *normalized + "/device/login",
                        .Headers = {"Content-Type: application/json"},
                        .Body = encoded,
                        .Cap = 1u << 20,
                        .Stop = stop});
  if (!r) return std::unexpected(unreachable(std::move(r.error())));
  const int status = static_cast<int>(r->Status);
  if (status == 401) return std::unexpected(CredentialsError());
  if (status == 429) return std::unexpected(MakeAPIError(429, "尝试太频繁，请稍后再试"));
  if (status >= 200 && status <= 299) {
    IssuedKey issued;
    // A success status alone is not enough: without a readable, non-empty key there is nothing to
    // log in with.
    if (!json::Decode(r->Body, issued) || issued.Key.empty()) return std::unexpected(Fail("云端没有发 key"));
    // The key's identity check goes to the same server over the same client.
    return shared(keyLogin(std::move(*normalized), issued.Key, std::move(client), stop));
  }
  // A reply may echo the request back: the password goes under a mask as it went out.
  auto message = errorMessage(r->Body, passwordMasking(sent), stop);
  if (!message) return std::unexpected(std::move(message.error()));
  return std::unexpected(MakeAPIError(status, std::move(*message)));
}

std::string labelForHost(std::string_view host) {
  if (host.empty()) host = "mac";
  // At most 48 bytes: 8 of prefix and 40 of host name.
  return "desktop-" + std::string(host.substr(0, 40));
}

std::string deviceLabel() {
  // POSIX host names are at most 255 bytes (HOST_NAME_MAX, which Darwin does not define).
  std::array<char, 256> host{};
  // The last byte is held back and stays zero, so a name cut to fit still ends. A failed call
  // leaves an empty name, which gives "desktop-mac".
  if (::gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
  return labelForHost(host.data());
}

std::string cleanKeyFile(std::string_view content) {
  std::string_view s = TrimSpace(content);
  // 14 and 6 are the lengths of the two prefixes. "Authorization: Bearer kyvk_x" becomes "Bearer
  // kyvk_x", then "kyvk_x"; a bare key passes through both steps unchanged.
  if (s.starts_with("Authorization:")) s = TrimSpace(s.substr(14));
  if (s.starts_with("Bearer")) s = TrimSpace(s.substr(6));
  return std::string(s);
}

Result<SessionPtr> LoadSaved(std::string_view home, const http::Options& options, StopToken stop) {
  const Paths paths{std::string(home)};
  auto text = fs::readFile(joinPath({paths.StateDir(), "orvik.json"}), kSavedLoginCap);
  if (!text) return std::unexpected(std::move(text.error()));
  SavedLogin saved;
  // Auth may be missing, as a default path stands in for it below.
  if (!json::Decode(*text, saved) || saved.Server.empty() || saved.NS.empty() || saved.Agent.empty())
    return std::unexpected(Fail("本机没有完整的登录配置"));

  // With NS "a" and Agent "b" the default is agents/a/b.auth under the state folder.
  const std::string keyPath = saved.Auth.empty()
                                  ? joinPath({paths.StateDir(), "agents", saved.NS, saved.Agent + ".auth"})
                                  : paths.Expand(saved.Auth);
  auto content = fs::readFile(keyPath, kKeyFileCap);
  if (!content) return std::unexpected(std::move(content.error()));

  auto server = NormalizeServer(saved.Server);
  if (!server) return std::unexpected(std::move(server.error()));
  auto s = keyLogin(std::move(*server), cleanKeyFile(*content), http::Client(options), stop);
  if (!s) return std::unexpected(std::move(s.error()));
  // The saved choice replaces the one keyLogin made from the whoami reply.
  s->NS = saved.NS;
  s->Agent = saved.Agent;
  return shared(std::move(s));
}

}  // namespace orvik
