#include "tests/self_check/report.hpp"

#include <cstdio>
#include <utility>

#include <fmt/format.h>

namespace orvik::check {

void Report::Fact(std::string_view what, bool holds, std::string_view seen) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  ++(holds ? passed_ : failed_);
  fmt::print("{}  {}: {}\n", holds ? "pass" : "fail", what, seen);
  std::fflush(stdout);
}

void Report::Skip(std::string_view what, std::string_view why) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  fmt::print("skip  {}: {}\n", what, why);
  std::fflush(stdout);
}

int Report::Close() {
  std::lock_guard lock(mu_);
  if (!std::exchange(closed_, true)) {
    fmt::print("{} passed, {} failed\n", passed_, failed_);
    std::fflush(stdout);
  }
  return failed_;
}

}  // namespace orvik::check
