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

// A tool run with --json, or a reply, may spell the key escaped: every spelling is masked.
TEST(Text, MaskKeyInFindsEveryWayTheKeyIsWritten) {
  const std::string slashed = "kyvk_ab/cd+ef/0123";  // masked: kyvk_…0123
  const std::string wide = "kyvk_密钥/😀_wxyz";       // masked: kyvk_…wxyz
  const std::string odd = R"(kyvk_%q"u\o/te_9876)";  // masked: kyvk_…9876
  struct Case {
    const char* why;
    std::string key, text, want;
  } cases[] = {
      {"as written", slashed, "key=kyvk_ab/cd+ef/0123.", "key=kyvk_…0123."},
      {"slashes escaped", slashed, R"({"key":"kyvk_ab\/cd+ef\/0123"})", R"({"key":"kyvk_…0123"})"},
      {"every character as \\u, either case", slashed,
       R"("\u006b\u0079\u0076\u006B\u005f\u0061\u0062\u002F\u0063\u0064\u002b\u0065\u0066\u002f\u0030\u0031\u0032\u0033")",
       R"("kyvk_…0123")"},
      {"percent-encoded, either case", slashed, "?key=kyvk_ab%2Fcd%2bef%2f0123&x", "?key=kyvk_…0123&x"},
      {"every byte percent-encoded", slashed, "%6b%79%76%6b%5f%61%62%2f%63%64%2b%65%66%2f%30%31%32%33", "kyvk_…0123"},
      {"beyond ASCII, and past U+FFFF as a surrogate pair", wide, R"("kyvk_\u5bc6\u94A5\/\ud83d\ude00_wxyz")",
       R"("kyvk_…wxyz")"},
      {"beyond ASCII percent-encoded", wide, "kyvk_%E5%AF%86%e9%92%a5%2F%F0%9F%98%80_wxyz", "kyvk_…wxyz"},
      {"quotes and backslashes escaped", odd, R"("kyvk_%q\"u\\o\/te_9876")", R"("kyvk_…9876")"},
      {"a percent sign as written or encoded", odd, R"(kyvk_%25q"u\o/te_9876 kyvk_%q"u\o/te_9876)",
       "kyvk_…9876 kyvk_…9876"},
      {"two spellings back to back", slashed, "kyvk_ab/cd+ef/0123kyvk_ab\\/cd+ef\\/0123", "kyvk_…0123kyvk_…0123"},
      // Near misses stay as they are.
      {"an escape with too few digits", slashed, R"(kyvk_ab\u2f/cd+ef/0123)", R"(kyvk_ab\u2f/cd+ef/0123)"},
      {"an escape of another character", slashed, R"(kyvk_ab\u002ecd+ef/0123)", R"(kyvk_ab\u002ecd+ef/0123)"},
      {"half a surrogate pair", wide, R"(kyvk_\u5bc6\u94a5/\ud83d_wxyz)", R"(kyvk_\u5bc6\u94a5/\ud83d_wxyz)"},
      {"the key cut short", slashed, "kyvk_ab%2Fcd+ef%2F012", "kyvk_ab%2Fcd+ef%2F012"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskKeyIn(c.text, c.key), c.want) << c.why;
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
