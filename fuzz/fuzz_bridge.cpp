// What the page sends through the bridge, and every result on its way back to the page. The
// method table is App's own, bound to a stand-in with App's signatures whose results are made of
// the fuzzer's bytes; each result must be JSON, and each error encodable for the page.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "service/app_bridge.hpp"

namespace {

using namespace orvik;

// Strips the class from a method's type: App's and the stand-in's must be the same functions.
template <class C, class R, class... P>
auto signature(R (C::*)(P...)) -> R (*)(P...);
#define SAME_SIGNATURE(m) \
  static_assert(std::is_same_v<decltype(signature(&App::m)), decltype(signature(&Service::m))>, #m)

struct Service {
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
  Result<RawJson> Space(const std::string&, const std::string&) { return RawJson{"{}"}; }
  Result<void> SpaceInPieces(const Pieces& to, const std::string&, const std::string&) {
    if (to(R"({"t":)") && to(page::JsonString(text)) && to("}")) return {};
    return std::unexpected(Fail(text));
  }
  Result<std::string> Item(const std::string&, const std::string&, const std::string&, const std::string& id) {
    return text + id;
  }
  Result<std::string> ChooseFolder(const std::string& current) { return current; }
  Result<void> OpenFolder(const std::string&) { return std::unexpected(Fail(text)); }
  void Quit() {}
};
SAME_SIGNATURE(GetStatus);
SAME_SIGNATURE(Login);
SAME_SIGNATURE(CancelLogin);
SAME_SIGNATURE(Logout);
SAME_SIGNATURE(Setup);
SAME_SIGNATURE(CancelSetup);
SAME_SIGNATURE(Spaces);
SAME_SIGNATURE(Space);
SAME_SIGNATURE(SpaceInPieces);
SAME_SIGNATURE(Item);
SAME_SIGNATURE(ChooseFolder);
SAME_SIGNATURE(OpenFolder);
SAME_SIGNATURE(Quit);

// A result must be JSON the page can parse; an error is text, turned into JSON for the page.
void mustBeAReply(const page::Reply& reply) {
  if (reply ? !nlohmann::json::accept(*reply) : !nlohmann::json::accept(page::ErrorReply(reply.error()))) std::abort();
}

// The same call for a transport that takes results in pieces: what came in pieces, or the reply.
void mustBeAReplyInPieces(const page::Bridge& bridge, const std::string& call) {
  std::string pieces;
  const page::Reply reply = bridge.Handle(call, [&](std::string_view piece) {
    pieces += piece;
    return true;
  });
  mustBeAReply(reply && !pieces.empty() ? page::Reply(pieces) : reply);
}

}  // namespace

// The input is a call as the page sends it; its bytes also make the results' texts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Service service{input};
  static const char* const methods[] = {"GetStatus", "Login",        "CancelLogin", "Logout",
                                        "Setup",     "CancelSetup",  "Spaces",      "Space",
                                        "Item",      "ChooseFolder", "OpenFolder",  "Quit"};
  const page::Bridge bridge = BindMethods(service);
  mustBeAReply(bridge.Handle(input));
  mustBeAReplyInPieces(bridge, input);
  // Every method once, with the input as every text argument: each result encoded.
  const std::string a = page::JsonString(input);
  const std::string argumentLists[] = {"[]",
                                       "[" + a + "]",
                                       "[" + a + "," + a + "]",
                                       "[" + a + ",true]",
                                       "[" + a + ",true," + a + "]",
                                       "[\"password\"," + a + "," + a + "," + a + "]",
                                       "[" + a + "," + a + "," + a + "," + a + "]",
                                       "[" + a + "," + a + "," + a + "," + a + "," + a + "]"};
  for (const char* m : methods)
    for (const std::string& args : argumentLists) {
      const std::string call = std::string(R"({"name":"orvik.App.)") + m + R"(","args":)" + args + "}";
      mustBeAReply(bridge.Handle(call));
      mustBeAReplyInPieces(bridge, call);
    }
  return 0;
}
