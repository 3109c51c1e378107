/*
 * Checks the three ways JSON is read here: Decode fills a struct through its fields() table,
 * RawObject checks a whole text and hands it back, and ObjectStream does the same for text
 * arriving in pieces. Several tests run one input through two of these and require the same
 * verdict, and on failure the same message. The structs below exist only to be decoded into.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/json.hpp"
#include "core/json_check.hpp"

namespace orvik::json {
namespace {

struct Place {
  std::string ns, agent;
};
// Ties JSON member names to the struct's fields. std::array deduces a single element type, so
// field() has to return the same type whatever kind of field it is given.
auto fields(Place& p) { return std::array{field("ns", p.ns), field("agent", p.agent)}; }

struct Record {
  std::string name, nameCase;
  std::optional<Place> place;
  std::vector<Place> places;
  std::map<std::string, std::string> sums;
};
// "Name2" is spelled with a capital so that the input "name2" can match it only when case is
// ignored.
auto fields(Record& r) {
  return std::array{field("name", r.name), field("Name2", r.nameCase), field("place", r.place),
                    field("places", r.places), field("sums", r.sums)};
}

TEST(Json, MatchesMembersByTheCloudsRules) {
  struct Case {
    const char* why;
    std::string text;
    std::string name, nameCase;
  } cases[] = {
      {"exact name", R"({"name":"a"})", "a", ""},
      {"other case", R"({"NAME":"a","name2":"b"})", "a", "b"},
      {"repeated: the later wins", R"({"name":"a","name":"b"})", "b", ""},
      {"repeated in other case: still document order", R"({"name":"a","NAME":"b"})", "b", ""},
      {"unknown members ignored", R"({"other":[1,{"x":2}],"name":"a"})", "a", ""},
      {"null leaves the field", R"({"name":null})", "keep", ""},
      {"null document leaves everything", "null", "keep", ""},
  };
  for (const auto& c : cases) {
    // Starting from "keep" tells a field left alone from one set to empty.
    Record r{.name = "keep"};
    auto ok = Decode(c.text, r);
    ASSERT_TRUE(ok) << c.why << ": " << ok.error().Text;
    EXPECT_EQ(r.name, c.name) << c.why;
    EXPECT_EQ(r.nameCase, c.nameCase) << c.why;
  }
}

// Members missing from a list's records stay empty, and a repeated map key takes its later value:
// "darwin-arm64" ends as "ef", not "ab".
TEST(Json, DecodesNestedRecordsListsAndMaps) {
  Record r;
  ASSERT_TRUE(Decode(R"({"place":{"ns":"n","agent":"a"},"places":[{"ns":"x"},{"agent":"y"}],
                        "sums":{"darwin-arm64":"ab","linux-amd64":"cd","darwin-arm64":"ef"}})",
                     r));
  ASSERT_TRUE(r.place);
  EXPECT_EQ(r.place->agent, "a");
  ASSERT_EQ(r.places.size(), 2u);
  EXPECT_EQ(r.places[0].ns, "x");
  EXPECT_EQ(r.places[1].agent, "y");
  EXPECT_EQ(r.sums.at("darwin-arm64"), "ef");
  Record none;
  ASSERT_TRUE(Decode(R"({"place":null})", none));
  EXPECT_FALSE(none.place);
}

TEST(Json, RefusesWrongTypesAndBrokenText) {
  // The first five are sound JSON of the wrong type, in a member or as the whole document; the
  // others are broken text, such as a missing brace, a leading zero or an unknown escape.
  const char* bad[] = {
      R"({"name":1})",    R"({"places":{}})", R"({"sums":{"k":1}})", R"([1])", R"("x")", R"({"name":"a")", "",
      R"({"name":"a"}x)", R"({"name":01})",   R"({"name":"\x"})"};
  for (const char* text : bad) {
    Record r;
    auto ok = Decode(text, r);
    ASSERT_FALSE(ok) << text;
    EXPECT_FALSE(ok.error().Text.empty());
  }
  Record r;
  // The message names the member, the type wanted and the type found.
  EXPECT_EQ(Decode(R"({"name":1})", r).error().Text, "“name”应为文本，却是数字");
}

TEST(Json, AnyValidJsonWhereNothingIsRead) {
  // The invalid UTF-8 text is written as two literals because "\xffb" would be read as one hex
  // escape.
  struct Case {
    const char* why;
    std::string text, name;
  } cases[] = {
      {"an integer past 64 bits", R"({"n":123456789012345678901234567890,"name":"a"})", "a"},
      {"numbers past a double", R"({"n":[1e400,-1E+400,0.5e-999],"name":"a"})", "a"},
      {"a big number in a list of records", R"({"places":[{"ns":"x","n":-99999999999999999999999}],"name":"a"})", "a"},
      {"invalid UTF-8 in a text becomes U+FFFD",
       "{\"name\":\"a\xff"
       "b\"}",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const auto& c : cases) {
    Record r;
    auto ok = Decode(c.text, r);
    ASSERT_TRUE(ok) << c.why << ": " << ok.error().Text;
    EXPECT_EQ(r.name, c.name) << c.why;
    EXPECT_TRUE(RawObject(c.text)) << c.why;
  }
  // RawObject's result is therefore not always its input byte for byte: one bad byte becomes the
  // three of U+FFFD.
  EXPECT_EQ(*RawObject("{\"a\":\"\xff\"}"), "{\"a\":\"\xEF\xBF\xBD\"}");
  Record r;
  // A number too long for 64 bits still counts as a number, and gets the same message as the 1
  // above.
  EXPECT_EQ(Decode(R"({"name":12345678901234567890123})", r).error().Text, "“name”应为文本，却是数字");
}

TEST(Json, OneDepthLimitWhicheverParserReadsIt) {
  // An object holding arrays nested to `depth` levels in all.
  auto nested = [](size_t depth, const std::string& before) {
    // The object itself is one level, so depth 3 gives {"x":[[]]}.
    return "{" + before + "\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  // Each limit is tried with and without an integer past 64 bits ahead of the nesting. kMaxDepth
  // levels pass and one more fails, even though no field reads "x".
  for (const std::string before : {"", R"("n":123456789012345678901234567890,)"}) {
    Record r;
    EXPECT_TRUE(Decode(nested(kMaxDepth, before), r)) << before;
    EXPECT_TRUE(RawObject(nested(kMaxDepth, before))) << before;
    auto decoded = Decode(nested(kMaxDepth + 1, before), r);
    auto raw = RawObject(nested(kMaxDepth + 1, before));
    ASSERT_FALSE(decoded) << before;
    ASSERT_FALSE(raw) << before;
    EXPECT_EQ(decoded.error().Text, raw.error().Text) << "the same fault reads the same";
  }
  // Nesting this deep has to come back as an error, not use up the stack.
  EXPECT_FALSE(RawObject(R"({"n":1,"deep":)" + std::string(100000, '[') + std::string(100000, ']') + "}"));
}

TEST(Json, RawObjectKeepsTextAndRefusesOtherValues) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a trip through one would change
  // the text.
  const std::string text = R"({"z":1,"a":12345678901234567890123,"big":9007199254740993})";
  auto r = RawObject(text);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, text);  // order and precision untouched
  EXPECT_EQ(*RawObject("null"), "null");
  EXPECT_FALSE(RawObject("[1,2]"));
  EXPECT_FALSE(RawObject("\"x\""));
  EXPECT_FALSE(RawObject("{"));
  // Among these are values that stop at the end of input, a second value after the first, and a
  // raw tab inside a text.
  for (const char* bad : {"", " ", "-", "{\"a\":-", "{}{}", "{\"a\":}", "{\"a\" 1}", "[1,]", "{\"a\":tru}", "{\"a\":-}",
                          "{\"a\":1.}", "{\"a\":\"\t\"}", "{\"a\":\"\\u12\"}", "{a:1}"})
    EXPECT_FALSE(RawObject(bad)) << bad;
  EXPECT_EQ(RawObject("[1]").error().Text, "应为对象，却是数组");
}

// Read in two pieces cut at every place, a record reads as it does whole: the same text handed on
// (characters cut in two, invalid bytes replaced the same way), or the same fault.
TEST(Json, ARecordInPiecesReadsAsWhole) {
  const std::string texts[] = {
      R"({"name":"中文\u00e9😀","n":-12.5e+3,"ok":[true,false,null],"z":0})",
      "{\"a\":\"\xE4\xB8\"}",  // a character cut short inside a text
      "{\"a\":\"x\xF0\x9F\x98\x80\xff\xC3\"}",
      "{\"a\":\"x\"}\xE4\xB8",  // and at the very end
      R"({"a":[1,2.)",
      R"({"a":"\u12"})",
      R"({"a":tru})",
      "  null ",
      "[1,2]",
  };
  for (const std::string& text : texts) {
    const auto whole = RawObject(text);
    // Cuts at 0 and at the full size are included, so either piece may be empty.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      ObjectStream stream;
      std::string out;
      auto first = stream.Feed(std::string_view(text).substr(0, cut));
      if (first) out += *first;
      // An error is carried along to `last`, so the fault may show up in either Feed or in Finish.
      // What the steps return is joined, which lets the stream hold back a character cut in two
      // until its remaining bytes come.
      auto second = first ? stream.Feed(std::string_view(text).substr(cut)) : first;
      if (second) out += *second;
      auto last = second ? stream.Finish() : second;
      if (last) out += *last;
      ASSERT_EQ(bool(last), bool(whole)) << testing::PrintToString(text) << " cut at " << cut;
      if (whole) EXPECT_EQ(out, *whole) << testing::PrintToString(text) << " cut at " << cut;
      else EXPECT_EQ(last.error().Text, whole.error().Text) << testing::PrintToString(text) << " cut at " << cut;
    }
  }
  // A value that is not an object is refused at its first byte, before the rest of it comes.
  ObjectStream array;
  EXPECT_EQ(array.Feed(" [").error().Text, "应为对象，却是数组");
  // Once refused, the stream stays refused.
  EXPECT_FALSE(array.Feed("]"));
}

// Long texts are read a word at a time: whatever ends, escapes or spoils a text is found at every
// place within a word, and so are the bytes that look like one but are not.
TEST(Json, EveryByteOfALongTextCounts) {
  // "!#[]" holds the neighbours of the two bytes that matter: 0x21 and 0x23 beside the quote 0x22,
  // 0x5b and 0x5d beside the backslash 0x5c. Likewise 0x1f is the last forbidden control byte,
  // while 0x7f is allowed.
  struct Case {
    std::string inside;
    bool valid;
  } cases[] = {
      {"\x01", false}, {"\x1f", false},        {"\t", false}, {"\\\"", true}, {"\\u0041", true}, {"\\q", false},
      {"\"", false},   {"\" ", false},         {" ", true},   {"\x7f", true}, {"中", true},      {"!#[]", true},
      {"\\\\", true},  {"\xE2\x80\xA8", true},
  };
  for (const auto& c : cases) {
    for (size_t at = 0; at < 17; ++at) {
      // The filler always adds up to 23 bytes, and the 17 starting places reach every offset in a
      // word of up to 16 bytes. At least 7 y's follow, so a bare quote always ends the text too
      // early.
      const std::string text = R"({"a":")" + std::string(at, 'x') + c.inside + std::string(23 - at, 'y') + R"("})";
      EXPECT_EQ(bool(RawObject(text)), c.valid) << testing::PrintToString(c.inside) << " at " << at;
    }
  }
}

}  // namespace
}  // namespace orvik::json
