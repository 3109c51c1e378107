// What the page sends through the bridge, and every result on its way back to the page. The
// method table is App's own, bound to a stand-in with App's signatures whose results are made of
// the fuzzer's bytes; each result must be JSON, and each error encodable for the page.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/app_bridge.hpp"
#include "tests/support/app_standin.hpp"

namespace {

using namespace orvik;

// A result must be JSON the page can parse; an error is text, turned into JSON for the page.
void mustBeAReply(const page::Reply& reply) {
  if (reply ? !nlohmann::json::accept(*reply) : !nlohmann::json::accept(page::ErrorReply(reply.error()))) std::abort();
}

// The same call for a transport that takes a result as it is made: what came to the sink, or the reply.
void mustBeAReplyInPieces(const page::Bridge& bridge, const std::string& call) {
  std::string pieces;
  const page::Reply reply = bridge.Handle(call, [&](std::string_view piece) -> Result<void> {
    pieces += piece;
    return {};
  });
  mustBeAReply(reply && reply->empty() ? page::Reply(pieces) : reply);
}

}  // namespace

// The input is a call as the page sends it; its bytes also make the results' texts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  test::AppStandIn service{input};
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
