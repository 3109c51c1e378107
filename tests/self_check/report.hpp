#pragma once
// The self-check's report: one line per fact, "pass" or "fail" with what was seen after a colon, or
// "skip" with why where this system has no such thing; at the end "N passed, M failed". Lines go out
// as they come, from any thread.
#include <mutex>
#include <string_view>

namespace orvik::check {

class Report {
 public:
  void Fact(std::string_view what, bool holds, std::string_view seen);
  void Skip(std::string_view what, std::string_view why);
  // The closing line, once; the failures counted.
  int Close();

 private:
  std::mutex mu_;
  int passed_ = 0, failed_ = 0;
  bool closed_ = false;
};

}  // namespace orvik::check
