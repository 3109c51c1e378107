#include <gtest/gtest.h>

#include "core/mask.hpp"
#include "core/session.hpp"
#include "core/text.hpp"

namespace orvik {
namespace {

TEST(Text, QuoteEscapesLikeMessagesShowInput) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"ftp://x", R"("ftp://x")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {" \t\n", R"(" \t\n")"},
      {"云端", "\"云端\""},
      {std::string("\x01\x7f", 2), R"("\x01\x7f")"},
      {"\xff", R"("\xff")"},        // invalid UTF-8 byte
      {"\xc2\xa0", R"("\u00a0")"},  // no-break space is not shown as is
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

TEST(Text, TrimSpaceTrimsUnicodeBlanks) {
  EXPECT_EQ(TrimSpace(" \t\n x y \r\n"), "x y");
  EXPECT_EQ(TrimSpace("\u3000全角\u3000"), "全角");
  EXPECT_EQ(TrimSpace("\xc2\xa0x\xe2\x80\x83"), "x");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace("中"), "中");
}

TEST(ErrorMessage, PrefersJsonMessageThenErrorThenText) {
  const std::string long300(300, 'x');
  struct Case {
    std::string body, want;
  } cases[] = {
      {R"({"message":"余额不足","error":"x"})", "余额不足"},
      {R"({"message":"","error":"quota"})", "quota"},  // empty message: take error
      {R"({"Message":"case-insensitive"})", "case-insensitive"},
      {R"({"message":null,"error":null})", R"({"message":null,"error":null})"},
      {R"({"message":42})", R"({"message":42})"},  // not decodable: raw text
      {"  plain text \n", "plain text"},
      {long300, std::string(200, 'x') + "…"},
      {std::string(200, 'y'), std::string(200, 'y')},
      {"bad\xff\xfe bytes", "bad bytes"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(errorMessage(c.body), c.want) << c.body;
}

// What is shown is masked before it is cut: a secret across the 200th byte goes under its mask whole,
// even where a byte that is not UTF-8 (dropped first) splits it in the reply.
TEST(ErrorMessage, MasksTheSecretBeforeTheCut) {
  const std::string key = "kyvk_test_0123456789abcdef";  // masked: kyvk_…cdef
  const std::string dots(190, '.');
  struct Case {
    const char* why;
    std::string body;
    Masking secret;
    std::string want;
  } cases[] = {
      {"across the cut, split by an invalid byte", dots + key.substr(0, 14) + "\xff" + key.substr(14) + " and more",
       keyMasking(key), dots + "kyvk_…cd…"},
      {"within the first 200 bytes", "denied: " + key, keyMasking(key), "denied: kyvk_…cdef"},
      {"in the JSON message, escaped", R"({"message":"bad key \u006byvk_test_0123456789abcdef"})", keyMasking(key),
       "bad key kyvk_…cdef"},
      {"a password echoed as JSON", R"(bad request: {"username":"ann","password":"se\"cret"})",
       passwordMasking("se\"cret"), R"(bad request: {"username":"ann","password":"****"})"},
      {"past the cut: not shown, not read", std::string(300, 'x') + key, keyMasking(key), std::string(200, 'x') + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorMessage(c.body, c.secret), c.want) << c.why;
}

}  // namespace
}  // namespace orvik
