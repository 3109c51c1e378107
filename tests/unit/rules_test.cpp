#include <gtest/gtest.h>

#include "core/login.hpp"
#include "core/spaces.hpp"

namespace orvik {
namespace {

TEST(Encoding, PathSegmentsStayOneSegment) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"team/a b", "team%2Fa%20b"},
      {"a-._~$&+:=@z", "a-._~$&+:=@z"},
      {";,?#%", "%3B%2C%3F%23%25"},
      {"中", "%E4%B8%AD"},
      {std::string("\x01", 1), "%01"},
      {".", "%2E"},  // a dot segment would be collapsed into the parent
      {"..", "%2E%2E"},
      {"...", "..."},
      {"a..b", "a..b"},
      {"\xE4\xF6", "%E4%F6"},  // bytes past ASCII, whatever the locale
  };
  for (const auto& c : cases) EXPECT_EQ(escapePathSegment(c.in), c.out) << c.in;
  EXPECT_EQ(agentPath("my team", "a/b", "space"), "/api/v2/ns/my%20team/agents/a%2Fb/space");
}

TEST(Encoding, QueryValuesUsePlusForBlank) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"docs/a b.md", "docs%2Fa+b.md"},
      {"a-._~z", "a-._~z"},
      {"$&+=@:", "%24%26%2B%3D%40%3A"},
      {"笔记", "%E7%AC%94%E8%AE%B0"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeQueryValue(c.in), c.out) << c.in;
}

TEST(KeyFile, CleanUpLeavesTheBareKey) {
  const std::string key = "kyvk_0123456789abcdef";
  struct Case {
    std::string content, want;
  } cases[] = {
      {key + "\n", key},
      {"Authorization: Bearer " + key, key},
      {"  Authorization:Bearer" + key + "  \n", key},  // no blanks needed
      {"Bearer " + key, key},
      {"authorization: bearer " + key, "authorization: bearer " + key},  // exact case only
      {"Bearer Authorization: " + key, "Authorization: " + key},         // in this order only
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanKeyFile(c.content), c.want) << c.content;
}

TEST(DeviceLabel, HostNameCutAt40Bytes) {
  EXPECT_EQ(labelForHost("studio"), "desktop-studio");
  EXPECT_EQ(labelForHost(""), "desktop-mac");
  EXPECT_EQ(labelForHost(std::string(41, 'h')), "desktop-" + std::string(40, 'h'));
  EXPECT_EQ(labelForHost(std::string(40, 'h')), "desktop-" + std::string(40, 'h'));
  EXPECT_TRUE(deviceLabel().starts_with("desktop-"));
}

}  // namespace
}  // namespace orvik
