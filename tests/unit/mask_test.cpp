/*
 * Checks that keys and passwords are hidden in text that is shown to people. maskKey shortens a
 * key by itself; maskKeyIn and maskIn search a text for the secret in its plain, JSON-escaped and
 * percent-encoded spellings and put the mask in place of each. maskIn also takes a limit on how
 * much is shown and a stop token, and reports how much of the input it used.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/mask.hpp"

namespace orvik {
namespace {

TEST(Mask, KeyShowsOnlyItsEnds) {
  // The rule counts bytes: past 12, the first 5 and last 4 stay. The last key is 17 bytes, and its
  // final 4 are the end of 密 (0x86) and the whole of 钥, so the masked text begins mid-character
  // after the ellipsis.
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
    // Keys of 12 bytes or fewer are not tried inside a text here.
    if (c.key.size() > 12) { EXPECT_EQ(maskKeyIn("[" + c.key + "]", c.key), "[" + c.masked + "]"); }
  }
}

TEST(Mask, EveryOccurrence) {
  const std::string key = "kyvk_abcdefghijklmnop";
  // Two keys that touch without overlapping give two masks.
  EXPECT_EQ(maskKeyIn("a " + key + " b " + key + key, key), "a kyvk_…mnop b kyvk_…mnopkyvk_…mnop");
  EXPECT_EQ(maskKeyIn("nothing here", key), "nothing here");
}

// A tool run with --json, or a reply, may spell the key escaped: every spelling is masked.
TEST(Mask, EveryWayTheKeyIsWritten) {
  // Each key holds characters that an encoding may write differently: "/" and "+" here, then
  // characters outside ASCII with one past U+FFFF, then a percent sign, a quote and a backslash.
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
      {"after a stray backslash", slashed, R"(path\\u006byvk_ab/cd+ef/0123)", R"(path\kyvk_…0123)"},
      {"after an escaped backslash", slashed, R"("a\\\u006byvk_ab\/cd+ef\/0123")", R"("a\\kyvk_…0123")"},
      {"escaped and percent-encoded in one", slashed, R"(kyvk_ab\/cd%2Bef%2F0123)", "kyvk_…0123"},
      // Near misses stay as they are.
      {"an escape with too few digits", slashed, R"(kyvk_ab\u2f/cd+ef/0123)", R"(kyvk_ab\u2f/cd+ef/0123)"},
      {"an escape of another character", slashed, R"(kyvk_ab\u002ecd+ef/0123)", R"(kyvk_ab\u002ecd+ef/0123)"},
      {"half a surrogate pair", wide, R"(kyvk_\u5bc6\u94a5/\ud83d_wxyz)", R"(kyvk_\u5bc6\u94a5/\ud83d_wxyz)"},
      {"the key cut short", slashed, "kyvk_ab%2Fcd+ef%2F012", "kyvk_ab%2Fcd+ef%2F012"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskKeyIn(c.text, c.key), c.want) << c.why;
}

// Where overlapping spellings meet, none of them shows through.
TEST(Mask, OverlappingSpellingsGoUnderOneMask) {
  // The key is 20 bytes, so in the 35-byte text one copy covers bytes 0 to 19 and another 15 to
  // 34. A search that went on from byte 20 after the first match would leave "0123456789kyvk_"
  // readable.
  const std::string key = "kyvk_0123456789kyvk_";  // ends as it begins; masked: kyvk_…yvk_
  struct Case {
    const char* why;
    std::string text, want;
  } cases[] = {
      {"two sharing their ends", "kyvk_0123456789kyvk_0123456789kyvk_", "kyvk_…yvk_"},
      {"written and escaped, overlapping", R"(kyvk_0123456789\u006byvk_0123456789kyvk_)", "kyvk_…yvk_"},
      {"apart", "kyvk_0123456789kyvk_ kyvk_0123456789kyvk_", "kyvk_…yvk_ kyvk_…yvk_"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskKeyIn(c.text, key), c.want) << c.why;
}

// Where only the first bytes are shown, a spelling that begins in them is masked whole, and what
// lies past it is neither read nor given back.
TEST(Mask, OnlyWhatIsShownWithAKeyAcrossTheCutMaskedWhole) {
  const std::string key = "kyvk_0123456789abcdef";  // masked: kyvk_…cdef
  const std::string escaped = R"(kyvk_0123456789abcdef)";
  // `used` counts input bytes, not output. With 10 shown, a 21-byte key starting at 5 is taken to
  // its end, so 26 are used and "tail" is left. A key starting exactly at 10 lies past the cut, so
  // it is not masked and only 10 are used.
  struct Case {
    const char* why;
    std::string text;
    size_t shown;
    std::string want;
    size_t used;
  } cases[] = {
      {"the key after the cut", "0123456789" + key, 10, "0123456789", 10},
      {"the key across the cut", "01234" + key + "tail", 10, "01234kyvk_…cdef", 5 + key.size()},
      {"escaped across the cut", "01234" + escaped + "tail", 10, "01234kyvk_…cdef", 5 + escaped.size()},
      {"the key ending at the cut", key + "tail", key.size(), "kyvk_…cdef", key.size()},
      {"cut short by the text itself", key.substr(0, 15), 10, key.substr(0, 10), 10},
      {"more shown than there is", "a " + key, 100, "a kyvk_…cdef", 2 + key.size()},
  };
  for (const auto& c : cases) {
    auto masked = maskIn(c.text, keyMasking(key), c.shown);
    ASSERT_TRUE(masked) << c.why;
    EXPECT_EQ(masked->Text, c.want) << c.why;
    EXPECT_EQ(masked->Used, c.used) << c.why;
  }
}

TEST(Mask, APasswordShowsNothingOfItself) {
  // Unlike a key, a password keeps neither its ends nor a minimum length: "ab" is masked even
  // inside "cab". The JSON case has a real tab in the password, written as \t in the text.
  struct Case {
    const char* why;
    std::string password, text, want;
  } cases[] = {
      {"as sent", "s3cret pw", R"({"password":"s3cret pw"})", R"({"password":"****"})"},
      {"JSON-escaped", "pa\"ss\tw\\rd/", R"({"password":"pa\"ss\tw\\rd\/"})", R"({"password":"****"})"},
      {"form-encoded", "p&ss w=rd", "password=p%26ss%20w%3Drd&x=1", "password=****&x=1"},
      {"short ones too", "ab", "ab cab", "**** c****"},
      {"none sent", "", "ab", "ab"},
  };
  // An empty password must match nothing, or masks would appear throughout the text.
  for (const auto& c : cases) EXPECT_EQ(maskIn(c.text, passwordMasking(c.password))->Text, c.want) << c.why;
}

TEST(Mask, AStopEndsIt) {
  StopSource stop;
  stop.RequestStop();
  // The stop is requested before the call, so a megabyte of "%", each a possible start of an
  // encoded byte, has to end in an error and not in a masked text.
  EXPECT_FALSE(maskIn(std::string(1 << 20, '%'), keyMasking("kyvk_0123456789abcdef"), kWholeText, stop.Token()));
  EXPECT_TRUE(maskIn("", keyMasking(""), kWholeText, stop.Token())) << "nothing to mask: nothing to stop";
}

}  // namespace
}  // namespace orvik
