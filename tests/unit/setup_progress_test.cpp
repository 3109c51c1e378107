#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/setup_progress.hpp"

namespace orvik {
namespace {

using namespace std::chrono_literals;

TEST(SetupProgress, AboutTenASecondButEveryPhaseAndEveryEnd) {
  std::vector<std::string> sent;
  ProgressEvents events([&](const std::string& json) { sent.push_back(json); });
  const ProgressEvents::Clock::time_point t0{};
  struct Step {
    std::chrono::milliseconds at;
    Progress p;
    const char* why;
    bool sentAtOnce;
  } steps[] = {
      {0ms, {"download", 0, 300}, "a phase's first report", true},
      {30ms, {"download", 100, 300}, "too soon after the last", false},
      {60ms, {"download", 150, 300}, "too soon: replaces the one held back", false},
      {130ms, {"download", 200, 300}, "a tenth of a second on", true},
      {140ms, {"download", 300, 300}, "the download's end", true},
      {150ms, {"verify"}, "a new phase", true},
      {160ms, {"verify"}, "the same phase again, too soon", false},
      {170ms, {"install"}, "a new phase sends the held report first", true},
  };
  size_t before = 0;
  for (const auto& s : steps) {
    events.Report(s.p, t0 + s.at);
    EXPECT_EQ(sent.size() > before, s.sentAtOnce) << s.why;
    before = sent.size();
  }
  events.Finish();
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"({"phase":"download","done":0,"total":300})",
                      R"({"phase":"download","done":200,"total":300})",
                      R"({"phase":"download","done":300,"total":300})",
                      R"({"phase":"verify","done":0,"total":0})",
                      R"({"phase":"verify","done":0,"total":0})",
                      R"({"phase":"install","done":0,"total":0})",
                  }));
}

}  // namespace
}  // namespace orvik
