/*
 * Exposes App's methods to the page under string names, turning positional arguments into typed
 * parameters and results into JSON text. BindApp registers a closure made by bind for each method.
 * A call through it checks the argument count, decodes the arguments, invokes the method on the
 * shared App and passes the result through reply to an encode overload. Failures come back as the
 * error text of a Reply.
 */
#include "app_bridge.hpp"

#include <nlohmann/json.hpp>

#include <tuple>
#include <type_traits>

namespace orvik {
namespace {

using nlohmann::ordered_json;
using shell::Reply;

// The default handler throws on invalid UTF-8; replace substitutes U+FFFD, so a stray byte in a
// text can't fail the call.
std::string dump(const ordered_json& j) { return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

ordered_json toJson(const SessionInfo& s) {
  return {{"server", s.Server}, {"member", s.Member}, {"ns", s.NS}, {"agent", s.Agent}, {"maskedKey", s.MaskedKey}};
}

// A method's result as the page receives it: text as text, records as JSON, nothing as {}.
std::string encode(const std::string& text) { return shell::jsonString(text); }
std::string encode(RawJson&& raw) { return std::move(raw.Text); }
std::string encode(const SessionInfo& s) { return dump(toJson(s)); }
std::string encode(const Status& s) {
  return dump({{"platformError", s.PlatformError},
               {"home", s.Home},
               {"defaultServer", s.DefaultServer},
               {"defaultWork", s.DefaultWork},
               {"installed", s.Installed},
               {"session", s.Session ? toJson(*s.Session) : ordered_json(nullptr)}});
}
std::string encode(const SetupResult& r) {
  return dump({{"version", r.Version},
               {"orvikPath", r.OrvikPath},
               {"workdir", r.Workdir},
               {"pathAdded", r.PathAdded},
               {"log", r.Log}});
}
std::string encode(const std::vector<Namespace>& list) {
  // Starting from array() makes an empty list encode as [] rather than null.
  ordered_json out = ordered_json::array();
  for (const auto& n : list) out.push_back({{"ns", n.NS}, {"kind", n.Kind}, {"agents", n.Agents}});
  return dump(out);
}

// Partial ordering prefers this overload for a Result rvalue; other values take the plain one
// below. Only the error's Text goes on, its Kind is dropped.
template <class T>
Reply reply(Result<T>&& r) {
  if (!r) return std::unexpected(r.error().Text);
  if constexpr (std::is_void_v<T>) return "{}";
  else return encode(std::move(*r));
}
template <class T>
Reply reply(T&& value) {
  return encode(std::forward<T>(value));
}

template <class T>
std::expected<T, std::string> decodeArg(std::string_view name, shell::Arguments args, size_t i) {
  if constexpr (std::is_same_v<T, bool>) return shell::argBool(name, args, i);
  else return shell::argText(name, args, i);
}

// Decodes the positional arguments into the method's parameter types, then calls it.
template <class R, class... P>
shell::Method bind(App& app, std::string name, R (App::*fn)(P...)) {
  // Holds app by reference, so the App must outlive the bridge; name and fn are copied.
  return [&app, name, fn](shell::Arguments args) -> Reply {
    if (args.size() != sizeof...(P)) return std::unexpected(shell::countMismatch(name, sizeof...(P), args.size()));
    // Stripping const and references gives each argument its own storage, which lives until the
    // method returns.
    std::tuple<std::expected<std::remove_cvref_t<P>, std::string>...> decoded;
    std::string problem;
    // Decodes left to right, then keeps the first error: if arguments 0 and 2 both fail, the
    // caller hears about 0.
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((std::get<I>(decoded) = decodeArg<std::remove_cvref_t<P>>(name, args, I)), ...);
      ((problem.empty() && !std::get<I>(decoded) ? void(problem = std::get<I>(decoded).error()) : void()), ...);
    }(std::index_sequence_for<P...>{});
    // Must come before the call below, since dereferencing an expected that holds an error is
    // undefined.
    if (!problem.empty()) return std::unexpected(problem);
    return [&]<size_t... I>(std::index_sequence<I...>) -> Reply {
      if constexpr (std::is_void_v<R>) {
        (app.*fn)(*std::get<I>(decoded)...);
        return "{}";
      } else {
        return reply((app.*fn)(*std::get<I>(decoded)...));
      }
    }(std::index_sequence_for<P...>{});
  };
}

}  // namespace

shell::Bridge BindApp(App& app) {
  shell::Bridge b;
  auto add = [&](const std::string& method, auto fn) {
    const std::string name = "orvik.App." + method;
    b.Add(name, bind(app, name, fn));
  };
  add("GetStatus", &App::GetStatus);
  add("Login", &App::Login);
  add("Logout", &App::Logout);
  add("Setup", &App::Setup);
  add("Spaces", &App::Spaces);
  add("Space", &App::Space);
  add("Item", &App::Item);
  add("ChooseFolder", &App::ChooseFolder);
  add("OpenFolder", &App::OpenFolder);
  add("Quit", &App::Quit);
  return b;
}

}  // namespace orvik
