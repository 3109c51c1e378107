#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/pac.hpp"

namespace orvik::http {
namespace {

using namespace std::chrono;

// One file's text for five minutes, then fetched again; another file kept apart; a failure never kept.
TEST(PacTexts, KeptForAFewMinutesAFailureNever) {
  steady_clock::time_point now{};
  std::optional<Result<std::string>> answer;  // what the next fetch gives; none: no fetch is wanted
  milliseconds limitGiven{};
  PacTexts texts(
      [&](const std::string& url, milliseconds limit, StopToken) -> Result<std::string> {
        limitGiven = limit;
        if (!answer) {
          ADD_FAILURE() << "fetched " << url << " while a kept text would do";
          return std::unexpected(Fail("not wanted"));
        }
        return *std::exchange(answer, std::nullopt);
      },
      minutes(5), [&] { return now; });
  const std::string a = "http://pac.example/a.pac", b = "http://pac.example/b.pac";
  struct Case {
    const char* why;
    minutes later;  // since the row before
    std::string url;
    std::optional<Result<std::string>> fetched;
    Result<std::string> want;
  } cases[] = {
      {"the first request fetches", minutes(0), a, "a1", "a1"},
      {"a minute later the kept text", minutes(1), a, std::nullopt, "a1"},
      {"another file is fetched on its own", minutes(0), b, "b1", "b1"},
      {"just short of five minutes: still kept", minutes(3), a, std::nullopt, "a1"},
      {"five minutes after it came: fetched again", minutes(1), a, "a2", "a2"},
      {"the other file's own five minutes", minutes(1), b, "b2", "b2"},
      {"a failed fetch is the request's error", minutes(5), a, std::unexpected(Fail("取不到")),
       std::unexpected(Fail("取不到"))},
      {"and is not kept: the next request fetches", minutes(0), a, "a3", "a3"},
  };
  for (const auto& c : cases) {
    now += c.later;
    answer = c.fetched;
    auto got = texts.get(c.url, milliseconds(1234), {});
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.why;
    EXPECT_EQ(got ? *got : got.error().Text, c.want ? *c.want : c.want.error().Text) << c.why;
    EXPECT_FALSE(answer) << c.why << ": the fetch wanted did not happen";
  }
  EXPECT_EQ(limitGiven, milliseconds(1234)) << "a fetch gets what is left of the request's limit";
}

}  // namespace
}  // namespace orvik::http
