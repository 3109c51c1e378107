#include <gtest/gtest.h>

#include "core/paths.hpp"

namespace orvik {
namespace {

TEST(Paths, LocationsHangOffHome) {
  struct Case {
    std::string home, bin, orvik, state, work;
  } cases[] = {
      {"/Users/ann", "/Users/ann/.local/bin", "/Users/ann/.local/bin/orvik", "/Users/ann/.config/kyv",
       "/Users/ann/orvik"},
      // A trailing separator changes nothing.
      {"/Users/ann/", "/Users/ann/.local/bin", "/Users/ann/.local/bin/orvik", "/Users/ann/.config/kyv",
       "/Users/ann/orvik"},
      // No home from the platform: relative paths, no failure.
      {"", ".local/bin", ".local/bin/orvik", ".config/kyv", "orvik"},
      {"/", "/.local/bin", "/.local/bin/orvik", "/.config/kyv", "/orvik"},
  };
  for (const auto& c : cases) {
    Paths p{c.home};
    EXPECT_EQ(p.BinDir(), c.bin) << c.home;
    EXPECT_EQ(p.OrvikBin(), c.orvik) << c.home;
    EXPECT_EQ(p.StateDir(), c.state) << c.home;
    EXPECT_EQ(p.DefaultWork(), c.work) << c.home;
  }
}

TEST(Paths, ExpandsOnlyTildeSlash) {
  Paths p{"/home/u"};
  struct Case {
    std::string in, out;
  } cases[] = {
      {"~/work", "/home/u/work"},   {"~/", "/home/u"},
      {"~//a/./b/", "/home/u/a/b"}, {"~", "~"},  // a bare tilde stays
      {"~bob/x", "~bob/x"},                      // so does another user's home
      {"/abs/~/x", "/abs/~/x"},     {"rel/dir", "rel/dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(p.Expand(c.in), c.out) << c.in;
  EXPECT_EQ(Paths{""}.Expand("~/x"), "x");
}

TEST(Paths, CleanPathIsLexical) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "."},       {"a//b", "a/b"},   {"a/./b/", "a/b"},      {"a/../b", "b"},
      {"/../a", "/a"}, {"../a/..", ".."}, {"a/b/../../..", ".."}, {"//", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orvik
