#pragma once
// A stand-in with App's methods, whose results are made of one text: App's bridge table bound to it
// runs without a cloud (the bridge's fuzz target, the binding's unit test). Its signatures are App's,
// checked here, so the table bound to it is the table the page calls.
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "page/page_json.hpp"
#include "service/app.hpp"

namespace orvik::test {

struct AppStandIn {
  std::string text;  // what every text of every result is made of

  Status GetStatus() { return {text, text, text, text, !text.empty(), SessionInfo{text, text, text, text, text}}; }
  Result<SessionInfo> Login(LoginMode mode, const std::string&, const std::string&, const std::string&,
                            const std::optional<std::string>&) {
    if (mode == LoginMode::Password) return std::unexpected(Fail(text));
    return SessionInfo{text, text, text, text, text};
  }
  void CancelLogin(const std::optional<std::string>&) {}
  void Logout() {}
  Result<SetupResult> Setup(const std::string&, bool addPath, const std::optional<std::string>&) {
    return SetupResult{text, text, text, addPath, text};
  }
  void CancelSetup(const std::optional<std::string>&) {}
  Result<std::vector<Namespace>> Spaces() { return std::vector<Namespace>{{text, text, {text, text}}, {}}; }
  // With a sink the record goes there in three pieces, and a failed piece is the error.
  Result<RawJson> Space(const std::string&, const std::string&, const Sink& to) {
    if (!to) return RawJson{R"({"t":)" + page::JsonString(text) + "}"};
    for (const std::string& piece : {std::string(R"({"t":)"), page::JsonString(text), std::string("}")})
      if (auto ok = to(piece); !ok) return std::unexpected(std::move(ok.error()));
    return RawJson{};
  }
  Result<std::string> Item(const std::string&, const std::string&, const std::string&, const std::string& id) {
    return text + id;
  }
  Result<std::string> ChooseFolder(const std::string& current) { return current; }
  Result<void> OpenFolder(const std::string&) { return std::unexpected(Fail(text)); }
  void Quit() {}
};

// Strips the class from a method's type: App's and the stand-in's must be the same functions.
template <class C, class R, class... P>
auto signature(R (C::*)(P...)) -> R (*)(P...);
#define SAME_SIGNATURE(m) \
  static_assert(std::is_same_v<decltype(signature(&App::m)), decltype(signature(&AppStandIn::m))>, #m)
SAME_SIGNATURE(GetStatus);
SAME_SIGNATURE(Login);
SAME_SIGNATURE(CancelLogin);
SAME_SIGNATURE(Logout);
SAME_SIGNATURE(Setup);
SAME_SIGNATURE(CancelSetup);
SAME_SIGNATURE(Spaces);
SAME_SIGNATURE(Space);
SAME_SIGNATURE(Item);
SAME_SIGNATURE(ChooseFolder);
SAME_SIGNATURE(OpenFolder);
SAME_SIGNATURE(Quit);
#undef SAME_SIGNATURE

}  // namespace orvik::test
