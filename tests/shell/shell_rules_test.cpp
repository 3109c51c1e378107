// The shell core's rules, driven through a fake native backend: what the user does (clicks, keys,
// focus, close requests) and what the native side is told in return.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge.hpp"
#include "fake_native.hpp"
#include "shell.hpp"

namespace orvik::test {
namespace {

using namespace shell;

// A panel attached to a tray item with a menu, as the program sets them up.
struct Panel {
  Window* panel = nullptr;
  TrayItem* tray = nullptr;
  Menu* menu = nullptr;
  Bridge bridge;
  std::unique_ptr<FakeDesktop> desktop;

  Panel() {
    desktop = std::make_unique<FakeDesktop>([this](Application& app) {
      tray = &CreateTrayItem(app);
      panel = &CreateWindow(app, {.Width = 340, .Height = 520, .AlwaysOnTop = true, .Hidden = true,
                                  .HideOnFocusLost = true, .HideOnEscape = true});
      menu = &CreateMenu(app);
      AddEntry(*menu, "打开面板", [this] { ShowAttached(*tray); });
      SetMenu(*tray, *menu);
      AttachWindow(*tray, *panel, 6);
      Serve(app, bridge);
    });
  }
  native::Window& win() { return *panel->native; }
  bool shown() {
    bool s = false;
    desktop->OnUi([&] { s = win().shown && panel->visible; });
    return s;
  }
};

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
    Panel p;
    bool escapeTaken = false;
    for (Step step : c.steps) {
      switch (step) {
        case Show: ShowAttached(*p.tray); break;
        case Dialog:
          p.desktop->OnUi([&] { p.panel->dialog = [](std::string) {}; });
          break;
        default:
          p.desktop->OnUi([&] {
            if (step == Left) TrayClicked(*p.tray, MouseButton::Left);
            if (step == Right) TrayClicked(*p.tray, MouseButton::Right);
            if (step == Escape) escapeTaken = EscapePressed(*p.panel);
            if (step == FocusLost) shell::FocusLost(*p.panel);
            if (step == Close) CloseRequested(*p.panel);
          });
      }
    }
    EXPECT_EQ(p.shown(), c.shownAtEnd) << c.why;
    p.desktop->OnUi([&] { EXPECT_EQ(p.tray->native->menus, c.menus) << c.why; });
    if (std::ranges::count(c.steps, Escape)) EXPECT_TRUE(escapeTaken) << c.why << ": the key was taken";
  }
}

TEST(ShellRules, EscapeIsLeftToThePageWhenNothingHides) {
  Panel p;
  bool taken = true;
  p.desktop->OnUi([&] { taken = EscapePressed(*p.panel); });
  EXPECT_FALSE(taken) << "hidden: nothing to hide";
}

TEST(ShellRules, APageWhoseProcessEndedIsLoadedAgainAndOnlyThen) {
  Panel p;
  p.desktop->OnUi([&] {
    TrayClicked(*p.tray, MouseButton::Left);
    TrayClicked(*p.tray, MouseButton::Left);
    CloseRequested(*p.panel);
    EXPECT_EQ(p.win().reloads, 0) << "showing, hiding and closing keep the page";
    PageGone(*p.panel);
    EXPECT_EQ(p.win().reloads, 1);
  });
}

TEST(ShellRules, PlacedAtTheIconOrCentredTheFirstTime) {
  Panel p;
  p.desktop->OnUi([&] { TrayClicked(*p.tray, MouseButton::Left); });
  p.desktop->OnUi([&] {
    EXPECT_FALSE(p.win().at) << "no place for the icon yet: not moved";
    EXPECT_EQ(p.win().centred, 1) << "the first time it is centred";
  });
  ShowAttached(*p.tray);
  p.desktop->OnUi([&] { EXPECT_EQ(p.win().centred, 1) << "afterwards it stays where it was"; });

  const IconPlace icon{{700, 0, 24, 24}, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 2};
  p.desktop->OnUi([&] { p.tray->native->place = icon; });
  ShowAttached(*p.tray);
  p.desktop->OnUi([&] {
    EXPECT_EQ(p.win().at, PlacePanel(icon, 6, 340, 520));
    EXPECT_EQ(p.win().shows, 3);
  });
}

TEST(ShellRules, MenuActionsAndListenersRunOnWorkers) {
  std::thread::id ui, listener, action;
  std::mutex mu;
  std::condition_variable cv;
  int done = 0;
  Bridge bridge;
  Menu* menu = nullptr;
  FakeDesktop desktop([&](Application& app) {
    ui = std::this_thread::get_id();
    menu = &CreateMenu(app);
    AddEntry(*menu, "a", [&] {
      std::lock_guard lock(mu);
      action = std::this_thread::get_id();
      ++done;
      cv.notify_all();
    });
    AddSeparator(*menu);
    OnStarted(app, [&] {
      std::lock_guard lock(mu);
      listener = std::this_thread::get_id();
      ++done;
      cv.notify_all();
    });
    Serve(app, bridge);
  });
  desktop.OnUi([&] { MenuChosen(*menu, 0); });
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return done == 2; });
  EXPECT_NE(listener, ui);
  EXPECT_NE(action, ui);
  desktop.OnUi([&] { EXPECT_EQ(menu->native->entries, (std::vector<std::string>{"a", "---"})); });
}

TEST(ShellRules, RunWithoutAServiceFails) {
  FakeDesktop desktop([](Application&) {});
  auto ran = desktop.Ended();
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().Text, "the page's service is not bound");
}

}  // namespace
}  // namespace orvik::test
