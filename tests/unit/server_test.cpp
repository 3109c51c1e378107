#include <gtest/gtest.h>

#include "core/session.hpp"

namespace orvik {
namespace {

TEST(NormalizeServer, AcceptsHttpUrlsAndKeepsTheText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  https://cloud.example.com///  ", "https://cloud.example.com"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      // Clear text to this machine only.
      {"http://localhost:8080/", "http://localhost:8080"},
      {"HTTP://LOCALHOST", "HTTP://LOCALHOST"},
      {"http://127.8.9.10", "http://127.8.9.10"},
      {"http://[::1]:9", "http://[::1]:9"},
      {"http://[::ffff:127.0.0.1]", "http://[::ffff:127.0.0.1]"},
      {"HTTPS://Cloud.Example.com/", "HTTPS://Cloud.Example.com"},  // case kept as typed
      {"https://host/base/path/", "https://host/base/path"},
      {"", std::string(DefaultServer())},
      {" \t/ ", std::string(DefaultServer())},  // only a slash: nothing left, so the default
  };
  for (const auto& c : cases) {
    auto r = NormalizeServer(c.in);
    ASSERT_TRUE(r) << c.in << ": " << r.error().Text;
    EXPECT_EQ(*r, c.out) << c.in;
  }
}

TEST(NormalizeServer, RefusesWhatIsNotAnHttpUrl) {
  struct Case {
    std::string in, text;
  } cases[] = {
      {"cloud.example.com", "云端地址不对：\"cloud.example.com\""},
      {"ftp://cloud.example.com", "云端地址不对：\"ftp://cloud.example.com\""},
      {" https:// ", "云端地址不对：\" https:// \""},        // quoted as typed, blanks included
      {"https:///path", "云端地址不对：\"https:///path\""},  // libcurl would go to the host "path"
      {"https:/cloud.example.com", "云端地址不对：\"https:/cloud.example.com\""},
      {"http://exa mple.com", "云端地址不对：\"http://exa mple.com\""},
      // libcurl would use only the part before the NUL while the whole text was reported
      {std::string("https://cloud.example.com\0.evil", 31), "云端地址不对：\"https://cloud.example.com\\x00.evil\""},
      // Shown as orvik.cloud while the key would go to 127.0.0.1.
      {"https://orvik.cloud@127.0.0.1:8443", "云端地址不对：\"https://orvik.cloud@127.0.0.1:8443\""},
      {"https://orvik.cloud:x@127.0.0.1", "云端地址不对：\"https://orvik.cloud:x@127.0.0.1\""},
      {"https://@127.0.0.1", "云端地址不对：\"https://@127.0.0.1\""},
      // Every request's path would go after these, into the query or the fragment.
      {"https://cloud.example.com?x", "云端地址不对：\"https://cloud.example.com?x\""},
      {"https://cloud.example.com/base?", "云端地址不对：\"https://cloud.example.com/base?\""},
      {"https://cloud.example.com#top", "云端地址不对：\"https://cloud.example.com#top\""},
      {"https://cloud.example.com/#/", "云端地址不对：\"https://cloud.example.com/#/\""},
      {"https://cloud.example.com/a#b?c", "云端地址不对：\"https://cloud.example.com/a#b?c\""},
  };
  for (const auto& c : cases) {
    auto r = NormalizeServer(c.in);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error().Text, c.text);
  }
}

// The password and the key would cross the network as they are: refused before anything is sent.
TEST(NormalizeServer, ClearTextOnlyToThisMachine) {
  for (const char* in : {"http://cloud.example.com", "http://10.0.0.1:8080", "http://[::2]", "http://0.0.0.0",
                         "http://localhost.example.com", "http://127.0.0.1.example.com", "http://localhost.",
                         "http://[::ffff:10.0.0.1]"}) {
    auto r = NormalizeServer(in);
    ASSERT_FALSE(r) << in;
    EXPECT_EQ(r.error().Text, "云端地址不对：\"" + std::string(in) +
                                  "\"。http:// 不加密，密码和 apikey 会原样经过网络，所以只有本机的地址（localhost、"
                                  "127.0.0.1、[::1]）才能用 http://，别的地址请用 https://");
  }
}

}  // namespace
}  // namespace orvik
