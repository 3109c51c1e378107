#include <gtest/gtest.h>

#include "core/session.hpp"
#include "core/text.hpp"

namespace orvik {
namespace {

TEST(Text, MaskKeyHidesAllButTheEnds) {
  struct Case {
    std::string key, masked;
  } cases[] = {
      {"", "****"},
      {"k", "****"},
      {"kyvk_123", "****"},
      {"kyvk_1234567", "****"},         // 12 bytes: nothing shown
      {"kyvk_12345678", "kyvk_…5678"},  // 13 bytes: only the middle 4 hidden
      {"kyvk_abcdefghijklmnopqrst", "kyvk_…qrst"},
      {"kyvk_密钥密钥", "kyvk_…\x86\xe9\x92\xa5"},  // bytes, not characters, as the rule says
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maskKey(c.key), c.masked) << c.key;
    if (c.key.size() > 12) { EXPECT_EQ(maskKeyIn("[" + c.key + "]", c.key), "[" + c.masked + "]"); }
  }
}

TEST(Text, MaskKeyInReplacesEveryOccurrence) {
  const std::string key = "kyvk_abcdefghijklmnop";
  EXPECT_EQ(maskKeyIn("a " + key + " b " + key + key, key), "a kyvk_…mnop b kyvk_…mnopkyvk_…mnop");
  EXPECT_EQ(maskKeyIn("nothing here", key), "nothing here");
}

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

}  // namespace
}  // namespace orvik
