// A PAC file's text fetched by our own client over plain HTTP, as the system's settings name it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/pac.hpp"
#include "tests/support/raw_server.hpp"

namespace orvik::test {
namespace {

using std::chrono::milliseconds;

// Each case gets a raw server with one canned reply. The short body promises 100 bytes and sends
// 8, which must count as a broken transfer and not as a script. The oversized one is a single byte
// past the cap.
TEST(PacFetch, TheTextAsServedOrWhyNot) {
  const std::string script = "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:3128; DIRECT\"; }";
  // Computes Content-Length from the body, so that these replies are well formed and only their
  // content matters.
  auto ok = [](const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct Case {
    const char* why;
    std::string reply;
    bool hold;
    milliseconds limit;
    std::string want;  // the text, or the error's
    NetFailure kind = NetFailure::None;
  } cases[] = {
      {"a script over plain http", ok(script), false, milliseconds(10000), script},
      {"not there", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, milliseconds(10000),
       "服务器答复 HTTP 404"},
      {"past the cap", ok(std::string(http::kPacCap + 1, '/')), false, milliseconds(10000), "文件超过 1024 KiB"},
      {"a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfunction", false, milliseconds(10000), "",
       NetFailure::Broken},
      {"a server that never answers, within the limit", "", true, milliseconds(300), "", NetFailure::TimedOut},
  };
  for (const auto& c : cases) {
    // With hold set the server keeps the connection open and silent, so only the 300 ms limit can
    // end the fetch.
    RawServer raw(c.reply, c.hold);
    auto text = http::fetchPacText(raw.Url() + "/proxy.pac", c.limit, {});
    // Transport failures are matched by kind, and their text is shown only for diagnosis. The
    // remaining cases compare the script or the exact error.
    if (c.kind != NetFailure::None) {
      ASSERT_FALSE(text) << c.why;
      EXPECT_EQ(text.error().Net, c.kind) << c.why << ": " << text.error().Text;
    } else {
      EXPECT_EQ(text ? *text : text.error().Text, c.want) << c.why;
    }
  }
}

}  // namespace
}  // namespace orvik::test
