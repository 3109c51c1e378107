#include <gtest/gtest.h>

#include <string>

#include "service/app_bridge.hpp"
#include "tests/support/app_standin.hpp"

namespace orvik::test {
namespace {

// The transport's sink reaches the one method that takes one; every other method, and that one
// without a sink, answers whole. A sink's error is the call's.
TEST(Bind, OnlyAMethodThatTakesASinkSendsToIt) {
  AppStandIn standIn{"x"};
  const page::Bridge bridge = BindMethods(standIn);
  const std::string space = R"({"name":"orvik.App.Space","args":["n","a"]})";
  std::string sent;
  const Sink taker = [&](std::string_view piece) -> Result<void> {
    sent += piece;
    return {};
  };
  struct Case {
    std::string call;
    bool withSink;
    page::Reply reply;
    std::string sent;
  } cases[] = {
      {space, true, "", R"({"t":"x"})"},
      {space, false, R"({"t":"x"})", ""},
      {R"({"name":"orvik.App.Item","args":["n","a","doc","1"]})", true, R"("x1")", ""},
      {R"({"name":"orvik.App.Space","args":["n"]})", true, std::unexpected("orvik.App.Space 需要 2 个参数，收到 1 个"),
       ""},
  };
  for (const auto& c : cases) {
    sent.clear();
    EXPECT_EQ(bridge.Handle(c.call, c.withSink ? taker : Sink()), c.reply) << c.call << c.withSink;
    EXPECT_EQ(sent, c.sent) << c.call << c.withSink;
  }
  const auto gone =
      bridge.Handle(space, [](std::string_view) -> Result<void> { return std::unexpected(Fail("gone")); });
  EXPECT_EQ(gone, page::Reply(std::unexpected("gone")));
}

}  // namespace
}  // namespace orvik::test
