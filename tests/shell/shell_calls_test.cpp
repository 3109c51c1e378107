// The page's calls, the folder dialog and quitting, through the shell core and a fake backend.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <utility>

#include "tests/shell/panel_fixture.hpp"

namespace orvik::test {
namespace {

using namespace shell;
using namespace std::chrono_literals;

TEST(ShellCalls, OnlyOurPageInItsMainFrameIsAnswered) {
  Panel p;
  const std::string echo = R"({"name":"t.Echo","args":["\"hi\""]})";
  struct Case {
    const char* why;
    page::PageOrigin from;
    std::string reply;
  } cases[] = {
      {"our page", {"orvik", "app", true}, R"("hi")"},
      {"a frame inside it", {"orvik", "app", false}, "error: 这个页面不能调用 Orvik"},
      {"another host of our scheme", {"orvik", "app.evil", true}, "error: 这个页面不能调用 Orvik"},
      {"a web page", {"https", "app", true}, "error: 这个页面不能调用 Orvik"},
      {"no origin at all", {}, "error: 这个页面不能调用 Orvik"},
  };
  for (const auto& c : cases) EXPECT_EQ(p.call(echo, c.from).get(), c.reply) << c.why;
}

TEST(ShellCalls, CallsRunAtTheSameTime) {
  Panel p;
  auto slow = p.call(R"({"name":"t.Slow","args":[]})");
  while (!p.slowRunning) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(p.call(R"({"name":"t.Echo","args":["1"]})").get(), "1") << "not behind the slow one";
  p.desktop.reset();  // quits: the slow call is asked to stop
  EXPECT_TRUE(p.slowSawStop);
}

TEST(ShellCalls, QuittingStopsTheRunningCallAndWaitsForIt) {
  Panel p;
  auto slow = p.call(R"({"name":"t.Slow","args":[]})");
  while (!p.slowRunning) std::this_thread::sleep_for(1ms);
  p.app->Quit();
  auto ended = std::async(std::launch::async, [&] { return p.desktop->Ended(); });
  EXPECT_TRUE(ended.get()) << "Run returned";
  EXPECT_TRUE(p.slowSawStop) << "the running call was asked to stop and ended before Run returned";
  EXPECT_EQ(slow.get(), "{}") << "the loop runs until the call has ended and answered";
  EXPECT_FALSE(p.app->Running());
}

TEST(ShellCalls, ACallOrAFolderDialogDuringQuittingIsRefused) {
  Panel p;
  auto slow = p.call(R"({"name":"t.Slow","args":[]})");
  while (!p.slowRunning) std::this_thread::sleep_for(1ms);
  // Quitting has begun; the loop runs on while the slow call ends.
  p.release = false;
  p.app->Quit();
  EXPECT_EQ(p.call(R"({"name":"t.Echo","args":["1"]})").get(), "error: Orvik 正在退出");
  EXPECT_EQ(p.panel->ChooseFolder({}).error().Text, "Orvik 正在退出");
  p.desktop->OnUi([&] { EXPECT_FALSE(p.desktop->Win().dialog) << "no dialog opened"; });
  p.release = true;
  EXPECT_TRUE(p.desktop->Ended());
}

TEST(ShellCalls, WorkStillRunningAfterTheGraceIsNotWaitedForBeyondIt) {
  // A worker that ignores the stop keeps Run from returning normally; the process would end
  // without destroying anything. Here, the grace is checked only to the point Run gives up.
  EXPECT_EXIT(
      {
        AppSettings settings = FakeDesktop::Settings();
        settings.QuitGrace = 200ms;
        Panel p({}, settings);
        p.release = false;  // the slow call never ends
        p.call(R"({"name":"t.Slow","args":[]})");
        while (!p.slowRunning) std::this_thread::sleep_for(1ms);
        p.app->Quit();
        p.desktop->Ended();
        std::_Exit(3);  // not reached: Run ends the process
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ShellCalls, AnActivityIsHeldOnTheUiThreadFromAnyThreadAndEndsWhenReleased) {
  Panel p;
  auto journal = p.desktop->Journal();
  auto held = std::async(std::launch::async, [&] { return p.app->HoldActivity("正在安装 orvik"); }).get();
  ASSERT_TRUE(held);
  EXPECT_EQ(std::ranges::count(journal->read(), "begin activity: 正在安装 orvik"), 1);
  std::async(std::launch::async, [held = std::move(held)]() mutable { held.reset(); }).get();
  p.desktop->OnUi([] {});  // the end was queued for the UI thread before this
  EXPECT_EQ(std::ranges::count(journal->read(), "end activity"), 1);

  auto late = p.app->HoldActivity("x");
  p.app->Quit();
  EXPECT_TRUE(p.desktop->Ended());
  late.reset();  // after the loop: ended when the application goes, on its UI thread
  p.desktop.reset();
  EXPECT_EQ(std::ranges::count(journal->read(), "end activity"), 2);
}

TEST(ShellCalls, AtLaunchThePanelShowsAtTheIconOnceItsPageShowsAView) {
  const auto launch = [](Panel& p) { p.tray->ShowAttachedAtLaunch(std::chrono::steady_clock::now()); };
  // The launch timer has fired: what is left waits for the page.
  const auto timerFired = [](Panel& p) {
    for (bool waiting = true; waiting;)
      p.desktop->OnUi([&] {
        std::lock_guard lock(p.desktop->Native().mu);
        waiting = !p.desktop->Native().timers.empty();
      });
  };
  Panel p(launch);
  timerFired(p);
  EXPECT_FALSE(p.shown()) << "no view yet";
  // Read as a call like any other, whatever its spelling, and answered by the shell, not the service.
  const std::string ready = R"({ "args": [], "name": ")" + std::string(page::kReadyMethod) + R"(" })";
  EXPECT_EQ(p.call(ready).get(), "null");
  EXPECT_TRUE(p.shown());
  EXPECT_EQ(p.count("show window 0"), 1);

  // A page that loads but never says it is ready counts as ready a little after its load.
  Panel silent(launch);
  timerFired(silent);
  silent.desktop->OnUi([&] { silent.win().events.PageLoaded(); });
  while (!silent.shown()) std::this_thread::sleep_for(1ms);

  // Quitting has begun when the page is ready: the panel stays hidden.
  Panel quitting(launch);
  timerFired(quitting);
  quitting.desktop->OnUi([&] {
    quitting.app->Quit();
    quitting.send(ready);
  });
  EXPECT_TRUE(quitting.desktop->Ended());
  EXPECT_EQ(quitting.count("show window 0"), 0);
}

TEST(ShellCalls, EventsReachThePageAsAScript) {
  Panel p;
  p.panel->Emit("orvik.setup.progress", R"({"phase":"download","done":1,"total":2})");
  p.panel->Emit("a\"b", "null");
  p.desktop->OnUi([&] {
    EXPECT_EQ(
        p.desktop->Win().scripts,
        (std::vector<std::string>{
            R"(document.dispatchEvent(new CustomEvent("orvik:event",{detail:{name:"orvik.setup.progress",data:{"phase":"download","done":1,"total":2}}})))",
            R"(document.dispatchEvent(new CustomEvent("orvik:event",{detail:{name:"a\"b",data:null}})))"}));
  });
}

TEST(ShellCalls, OneFolderDialogAtATimeAndNeverBehindAHiddenPanel) {
  Panel p;
  auto first = std::async(std::launch::async, [&] { return p.panel->ChooseFolder({.Title = "t", .Start = "/tmp"}); });
  p.awaitDialog();
  EXPECT_EQ(p.panel->ChooseFolder({}).error().Text, "选择框已经打开了");

  p.desktop->OnUi([&] {
    EXPECT_EQ(p.desktop->Win().dialog->Start, "/tmp");
    p.panel->Hide();  // the panel hides: its dialog is answered as cancelled
  });
  auto chosen = first.get();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "");

  auto second = std::async(std::launch::async, [&] { return p.panel->ChooseFolder({}); });
  p.awaitDialog();
  p.desktop->OnUi([&] {
    p.desktop->Win().dialog.reset();
    p.desktop->Win().events.FolderChosen("/home/ann/work");
  });
  EXPECT_EQ(*second.get(), "/home/ann/work");
}

TEST(ShellCalls, QuittingAnswersAnOpenDialog) {
  Panel p;
  auto choosing = std::async(std::launch::async, [&] { return p.panel->ChooseFolder({}); });
  p.awaitDialog();
  p.app->Quit();
  EXPECT_EQ(*choosing.get(), "");
  EXPECT_TRUE(p.desktop->Ended());
}

}  // namespace
}  // namespace orvik::test
