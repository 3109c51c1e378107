// The shell core's rules, driven through a fake native backend: what the user does (clicks, keys,
// focus, close requests) and what the native side is told in return.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "tests/shell/panel_fixture.hpp"

namespace orvik::test {
namespace {

using namespace shell;

TEST(ShellRules, ShowingAndHidingThePanel) {
  enum Step { Left, Right, Escape, FocusLost, Close, Dialog, Show };
  struct Case {
    const char* why;
    std::vector<Step> steps;
    bool shownAtEnd;
    int menus = 0;
  } cases[] = {
      {"a left click shows it", {Left}, true},
      {"a second left click hides it", {Left, Left}, false},
      {"a right click opens the menu and leaves the panel alone", {Right}, false, 1},
      {"Escape hides it", {Left, Escape}, false},
      {"losing the focus hides it", {Left, FocusLost}, false},
      {"losing the focus to its own dialog does not", {Left, Dialog, FocusLost}, true},
      {"a close request hides it", {Left, Close}, false},
      {"a close request while hidden keeps it hidden", {Close}, false},
      {"showing at the icon while shown keeps it shown", {Left, Show}, true},
      {"a left click after Escape shows it again", {Left, Escape, Left}, true},
  };
  for (const auto& c : cases) {
    std::future<Result<std::string>> choosing;  // answered when the panel quits, below
    Panel p;
    bool escapeTaken = false;
    for (Step step : c.steps) {
      switch (step) {
        case Show: p.tray->ShowAttached(); break;
        case Right: p.openAndCloseMenu(); break;
        case Dialog:
          choosing = std::async(std::launch::async, [&] { return p.panel->ChooseFolder({}); });
          p.awaitDialog();
          break;
        default:
          p.desktop->OnUi([&] {
            if (step == Left) p.desktop->Tray().events.Clicked(MouseButton::Left);
            if (step == Escape) escapeTaken = p.win().events.EscapePressed();
            if (step == FocusLost) p.loseKeyboard();
            if (step == Close) p.win().events.CloseRequested();
          });
      }
    }
    EXPECT_EQ(p.shown(), c.shownAtEnd) << c.why;
    p.desktop->OnUi([&] { EXPECT_EQ(p.desktop->Tray().menus, c.menus) << c.why; });
    if (std::ranges::count(c.steps, Escape)) { EXPECT_TRUE(escapeTaken) << c.why << ": the key was taken"; }
  }
}

TEST(ShellRules, EscapeIsLeftToThePageWhenNothingHides) {
  Panel p;
  bool taken = true;
  p.desktop->OnUi([&] { taken = p.win().events.EscapePressed(); });
  EXPECT_FALSE(taken) << "hidden: nothing to hide";
}

TEST(ShellRules, APageWhoseProcessEndedIsLoadedAgainOnceNotInALoop) {
  Panel p;
  p.desktop->OnUi([&] {
    p.desktop->Tray().events.Clicked(MouseButton::Left);
    p.desktop->Tray().events.Clicked(MouseButton::Left);
    p.win().events.CloseRequested();
    EXPECT_EQ(p.win().reloads, 0) << "showing, hiding and closing keep the page";
    p.win().events.PageGone();
    EXPECT_EQ(p.win().reloads, 1);
    EXPECT_EQ(p.win().problem, "");
    p.win().events.PageGone();
    EXPECT_EQ(p.win().reloads, 1) << "ended again at once: not loaded again";
    EXPECT_EQ(p.win().problem, "面板页面接连出错，不再重新载入。请从菜单栏图标的菜单退出 Orvik，再重新打开。");
  });
}

TEST(ShellRules, PlacedAtTheIconOrCentredTheFirstTime) {
  Panel p;
  p.desktop->OnUi([&] { p.desktop->Tray().events.Clicked(MouseButton::Left); });
  p.desktop->OnUi([&] {
    EXPECT_FALSE(p.win().at) << "no place for the icon yet: not moved";
    EXPECT_EQ(p.win().centred, 1) << "the first time it is centred";
  });
  p.tray->ShowAttached();
  p.desktop->OnUi([&] { EXPECT_EQ(p.win().centred, 1) << "afterwards it stays where it was"; });

  const IconPlace icon{{700, 0, 24, 24}, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 2};
  p.desktop->OnUi([&] { p.desktop->Tray().place = icon; });
  p.tray->ShowAttached();
  p.desktop->OnUi([&] {
    EXPECT_EQ(p.win().at, PlacePanel(icon, 6, p.panel->Settings().Width, p.panel->Settings().Height));
    EXPECT_EQ(p.win().shows, 3);
  });
}

// "Automatically hide and show the menu bar": the screen's visible area takes in the bar, and the
// icon sits at its very top. The panel must leave the icon clear, so that the click that should close
// it reaches the icon and not the panel.
TEST(ShellRules, UnderAnAutoHiddenMenuBarThePanelLeavesTheIconClear) {
  Panel p;
  const Rect screen{0, 0, 1440, 900};
  for (int scale : {1, 2}) {
    const IconPlace icon{{1300, 0, 24, 24}, screen, screen, scale};
    p.desktop->OnUi([&] {
      p.desktop->Tray().place = icon;
      p.desktop->Tray().events.Clicked(MouseButton::Left);
    });
    p.desktop->OnUi([&] {
      ASSERT_TRUE(p.win().shown && p.win().at) << "scale " << scale;
      EXPECT_GE(p.win().at->Y, icon.Icon.Y + icon.Icon.Height + 6 * scale) << "scale " << scale << ": over the icon";
      EXPECT_LE(p.win().at->X, icon.Icon.X) << "scale " << scale << ": not under the icon";
      EXPECT_GE(p.win().at->X + p.panel->Settings().Width, icon.Icon.X + icon.Icon.Width) << "scale " << scale;
      p.desktop->Tray().events.Clicked(MouseButton::Left);
    });
    EXPECT_FALSE(p.shown()) << "scale " << scale << ": the second click reached the icon";
  }
}

TEST(ShellRules, MenuActionsAndListenersRunOnWorkers) {
  std::thread::id ui, listener, action;
  std::mutex mu;
  std::condition_variable cv;
  int done = 0;
  page::Bridge bridge;
  FakeDesktop desktop([&](Application& app) {
    ui = std::this_thread::get_id();
    Menu& menu = app.CreateMenu();
    menu.AddEntry("a", [&] {
      std::lock_guard lock(mu);
      action = std::this_thread::get_id();
      ++done;
      cv.notify_all();
    });
    menu.AddSeparator();
    app.OnReopened([&] {
      std::lock_guard lock(mu);
      listener = std::this_thread::get_id();
      ++done;
      cv.notify_all();
    });
    app.Serve(bridge);
  });
  desktop.OnUi([&] {
    desktop.Menu().events.Chosen(0);
    desktop.Native().events.Reopened();
  });
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return done == 2; });
  EXPECT_NE(listener, ui);
  EXPECT_NE(action, ui);
  desktop.OnUi([&] { EXPECT_EQ(desktop.Menu().entries, (std::vector<std::string>{"a", "---"})); });
}

TEST(ShellRules, RunWithoutAServiceFails) {
  FakeDesktop desktop([](Application&) {});
  auto ran = desktop.Ended();
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().Text, "the page's service is not bound");
}

TEST(ShellRules, TheWrongThreadStopsADebugOrTestBuild) {
  // An entry point of the UI thread called from another.
  EXPECT_DEATH(
      {
        Panel p;
        p.tray->SetTooltip("from a test's own thread");
      },
      "called off the UI thread");
  // A call that waits for the UI thread, made on it: it would wait for ever.
  EXPECT_DEATH(
      {
        Panel p;
        p.desktop->OnUi([&] { (void)p.panel->ChooseFolder({}); });
      },
      "called on the UI thread");
}

}  // namespace
}  // namespace orvik::test
