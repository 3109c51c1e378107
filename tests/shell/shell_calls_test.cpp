// The page's calls, the folder dialog and quitting, through the shell core and a fake backend.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <utility>

#include "bridge.hpp"
#include "fake_native.hpp"
#include "shell.hpp"

namespace orvik::test {
namespace {

using namespace shell;
using namespace std::chrono_literals;

// A window whose page calls a bridge with a quick method and one that waits to be stopped.
struct Page {
  Bridge bridge;
  Host host;
  Window* window = nullptr;
  std::atomic<bool> slowRunning{false}, slowSawStop{false};
  std::atomic<bool> release{true};  // lets the slow call end once it has seen the stop
  std::unique_ptr<FakeDesktop> desktop;

  Page() {
    bridge.Add("t.Echo", [](Arguments args) -> Reply { return std::string(args[0].get_c_str().value()); });
    bridge.Add("t.Slow", [this](Arguments) -> Reply {
      slowRunning = true;
      while (!host.Stopping.StopRequested()) std::this_thread::sleep_for(1ms);
      slowSawStop = true;
      while (!release) std::this_thread::sleep_for(1ms);
      return "{}";
    });
    desktop = std::make_unique<FakeDesktop>([this](Application& app) {
      window = &app.CreateWindow({.Hidden = true});
      host = HostFor(app, *window);
      app.Serve(bridge);
    });
  }

  // Sends one call as the page does; the future holds the reply, or "unanswered" if the answer
  // was dropped.
  std::future<std::string> call(const std::string& request, PageOrigin from = {"orvik", "app", true}) {
    auto reply = std::make_shared<std::promise<std::string>>();
    struct Once {
      std::shared_ptr<std::promise<std::string>> p;
      bool sent = false;
      ~Once() {
        if (!sent) p->set_value("unanswered");
      }
    };
    auto once = std::make_shared<Once>(reply);
    desktop->OnUi([&] {
      desktop->Win().events.MessageArrived(from, request, Answer([once](Reply reply) {
                                             once->p->set_value(reply ? *reply : "error: " + reply.error());
                                             once->sent = true;
                                           }));
    });
    return reply->get_future();
  }
};

TEST(ShellCalls, OnlyOurPageInItsMainFrameIsAnswered) {
  Page page;
  const std::string echo = R"({"name":"t.Echo","args":["\"hi\""]})";
  struct Case {
    const char* why;
    PageOrigin from;
    std::string reply;
  } cases[] = {
      {"our page", {"orvik", "app", true}, R"("hi")"},
      {"a frame inside it", {"orvik", "app", false}, "error: 这个页面不能调用 Orvik"},
      {"another host of our scheme", {"orvik", "app.evil", true}, "error: 这个页面不能调用 Orvik"},
      {"a web page", {"https", "app", true}, "error: 这个页面不能调用 Orvik"},
      {"no origin at all", {}, "error: 这个页面不能调用 Orvik"},
  };
  for (const auto& c : cases) EXPECT_EQ(page.call(echo, c.from).get(), c.reply) << c.why;
}

TEST(ShellCalls, CallsRunAtTheSameTime) {
  Page page;
  auto slow = page.call(R"({"name":"t.Slow","args":[]})");
  while (!page.slowRunning) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(page.call(R"({"name":"t.Echo","args":["1"]})").get(), "1") << "not behind the slow one";
  page.desktop.reset();  // quits: the slow call is asked to stop
  EXPECT_TRUE(page.slowSawStop);
}

TEST(ShellCalls, QuittingStopsTheRunningCallAndWaitsForIt) {
  Page page;
  auto slow = page.call(R"({"name":"t.Slow","args":[]})");
  while (!page.slowRunning) std::this_thread::sleep_for(1ms);
  page.host.Quit();
  auto ended = std::async(std::launch::async, [&] { return page.desktop->Ended(); });
  EXPECT_TRUE(ended.get()) << "Run returned";
  EXPECT_TRUE(page.slowSawStop) << "the running call was asked to stop and ended before Run returned";
  EXPECT_EQ(slow.get(), "{}") << "the loop runs until the call has ended and answered";
  EXPECT_FALSE(page.host.Running());
}

TEST(ShellCalls, ACallOrAFolderDialogDuringQuittingIsRefused) {
  Page page;
  auto slow = page.call(R"({"name":"t.Slow","args":[]})");
  while (!page.slowRunning) std::this_thread::sleep_for(1ms);
  // Quitting has begun; the loop runs on while the slow call ends.
  page.release = false;
  page.host.Quit();
  EXPECT_EQ(page.call(R"({"name":"t.Echo","args":["1"]})").get(), "error: Orvik 正在退出");
  EXPECT_EQ(page.host.ChooseFolder({}).error().Text, "Orvik 正在退出");
  page.desktop->OnUi([&] { EXPECT_FALSE(page.desktop->Win().dialog) << "no dialog opened"; });
  page.release = true;
  EXPECT_TRUE(page.desktop->Ended());
}

TEST(ShellCalls, WorkStillRunningAfterTheGraceIsNotWaitedForBeyondIt) {
  // A worker that ignores the stop keeps Run from returning normally; the process would end
  // without destroying anything. Here, the grace is checked only to the point Run gives up.
  EXPECT_EXIT(
      {
        Bridge bridge;
        std::atomic<bool> stuck{false};
        bridge.Add("t.Stuck", [&](Arguments) -> Reply {
          stuck = true;
          std::this_thread::sleep_for(1h);
          return "{}";
        });
        AppSettings settings = FakeDesktop::Settings();
        settings.QuitGrace = 200ms;
        FakeDesktop desktop(
            [&](Application& app) {
              app.CreateWindow({});
              app.Serve(bridge);
            },
            settings);
        desktop.OnUi([&] {
          desktop.Win().events.MessageArrived({"orvik", "app", true}, R"({"name":"t.Stuck","args":[]})",
                                              Answer([](Reply) {}));
        });
        while (!stuck) std::this_thread::sleep_for(1ms);
        desktop.App().Quit();
        desktop.Ended();
        std::_Exit(3);  // not reached: Run ends the process
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ShellCalls, AnActivityIsHeldOnTheUiThreadFromAnyThreadAndEndsWhenReleased) {
  Page page;
  auto journal = page.desktop->Journal();
  auto held = std::async(std::launch::async, [&] { return page.host.HoldActivity("正在安装 orvik"); }).get();
  ASSERT_TRUE(held);
  EXPECT_EQ(std::ranges::count(journal->read(), "begin activity: 正在安装 orvik"), 1);
  std::async(std::launch::async, [held = std::move(held)]() mutable { held.reset(); }).get();
  page.desktop->OnUi([] {});  // the end was queued for the UI thread before this
  EXPECT_EQ(std::ranges::count(journal->read(), "end activity"), 1);

  auto late = page.host.HoldActivity("x");
  page.host.Quit();
  EXPECT_TRUE(page.desktop->Ended());
  late.reset();  // after the loop: ended when the application goes, on its UI thread
  page.desktop.reset();
  EXPECT_EQ(std::ranges::count(journal->read(), "end activity"), 2);
}

TEST(ShellCalls, WhatWaitsForThePageRunsOnceItShowsAView) {
  Page page;
  std::promise<void> before, after;
  page.window->WhenReady([&] { before.set_value(); });
  auto waiting = before.get_future();
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "no view yet";
  EXPECT_EQ(page.call(std::string(kReadyCall)).get(), "null") << "answered by the shell, not the service";
  waiting.get();
  page.window->WhenReady([&] { after.set_value(); });
  after.get_future().get();  // ready already: soon

  // A page that loads but never says it is ready counts as ready a little after its load.
  Page silent;
  std::promise<void> anyway;
  silent.window->WhenReady([&] { anyway.set_value(); });
  silent.desktop->OnUi([&] { silent.desktop->Win().events.PageLoaded(); });
  anyway.get_future().get();
}

TEST(ShellCalls, EventsReachThePageAsAScript) {
  Page page;
  page.host.Emit("orvik.setup.progress", R"({"phase":"download","done":1,"total":2})");
  page.host.Emit("a\"b", "null");
  page.desktop->OnUi([&] {
    EXPECT_EQ(
        page.desktop->Win().scripts,
        (std::vector<std::string>{
            R"(document.dispatchEvent(new CustomEvent("orvik:event",{detail:{name:"orvik.setup.progress",data:{"phase":"download","done":1,"total":2}}})))",
            R"(document.dispatchEvent(new CustomEvent("orvik:event",{detail:{name:"a\"b",data:null}})))"}));
  });
}

TEST(ShellCalls, OneFolderDialogAtATimeAndNeverBehindAHiddenPanel) {
  Page page;
  auto first = std::async(std::launch::async, [&] { return page.host.ChooseFolder({.Title = "t", .Start = "/tmp"}); });
  bool open = false;
  while (!open) page.desktop->OnUi([&] { open = page.desktop->Win().dialog.has_value(); });
  EXPECT_EQ(page.host.ChooseFolder({}).error().Text, "选择框已经打开了");

  page.desktop->OnUi([&] {
    EXPECT_EQ(page.desktop->Win().dialog->Start, "/tmp");
    page.window->Hide();  // the panel hides: its dialog is answered as cancelled
  });
  auto chosen = first.get();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "");

  auto second = std::async(std::launch::async, [&] { return page.host.ChooseFolder({}); });
  open = false;
  while (!open) page.desktop->OnUi([&] { open = page.desktop->Win().dialog.has_value(); });
  page.desktop->OnUi([&] {
    page.desktop->Win().dialog.reset();
    page.desktop->Win().events.FolderChosen("/home/ann/work");
  });
  EXPECT_EQ(*second.get(), "/home/ann/work");
}

TEST(ShellCalls, QuittingAnswersAnOpenDialog) {
  Page page;
  auto choosing = std::async(std::launch::async, [&] { return page.host.ChooseFolder({}); });
  bool open = false;
  while (!open) page.desktop->OnUi([&] { open = page.desktop->Win().dialog.has_value(); });
  page.host.Quit();
  EXPECT_EQ(*choosing.get(), "");
  EXPECT_TRUE(page.desktop->Ended());
}

}  // namespace
}  // namespace orvik::test
