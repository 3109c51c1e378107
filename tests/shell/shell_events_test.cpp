// Native events at awkward moments. AppKit reports some events from inside the very call that
// causes them (resign-key from inside orderOut, a sheet's answer from inside endSheet); a system may
// report one twice, or while the application is being torn down. The fake backend does what AppKit
// does, and each row adds what a system reports from inside one more native call. Whatever happens,
// the core finishes the step it is in first, touches nothing that is going, and acts once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "bridge.hpp"
#include "fake_native.hpp"
#include "shell.hpp"

namespace orvik::test {
namespace {

using namespace shell;
using namespace std::chrono_literals;

// What the system reports.
enum class Ev { FocusGained, FocusLost, LeftClick, MenuChoice, Message, Close, Escape, Chosen };
// What the member (or the program) does.
enum class Do { Click, Escape, LoseKeyboard, OpenDialog, Emit, Quit, QuitWhileWorking, EveryEventTwice };

// The panel, its tray item and menu as the program sets them up, with a page that can call a quick
// method and a slow one that ends only when asked to stop.
struct Scene {
  Bridge bridge;
  std::atomic<bool> menuActionRan{false}, slowRunning{false};
  std::mutex mu;
  std::vector<std::string> answers;  // what the page's calls were answered, in order
  Window* panel = nullptr;
  std::unique_ptr<FakeDesktop> desktop;
  std::shared_ptr<native::Journal> journal;
  // The handles the backend was given, kept as its own callbacks keep them: they outlive the records.
  std::optional<WindowEvents> window;
  std::optional<TrayEvents> tray;
  std::optional<MenuEvents> menu;

  Scene() {
    bridge.Add("t.Echo", [](Arguments) -> Reply { return "\"echo\""; });
    bridge.Add("t.Slow", [this](Arguments) -> Reply {
      slowRunning = true;
      while (!desktop->App().Stopping().StopRequested()) std::this_thread::sleep_for(1ms);
      return "{}";
    });
    desktop = std::make_unique<FakeDesktop>([this](Application& app) {
      TrayItem& item = app.CreateTrayItem();
      panel = &app.CreateWindow(
          {.Width = 340, .Height = 520, .Hidden = true, .HideOnFocusLost = true, .HideOnEscape = true});
      Menu& m = app.CreateMenu();
      m.AddEntry("a", [this] { menuActionRan = true; });
      item.SetMenu(m);
      item.AttachWindow(*panel, 6);
      app.Serve(bridge);
    });
    journal = desktop->Journal();
    desktop->OnUi([&] {
      window = desktop->Win().events;
      tray = desktop->Tray().events;
      menu = desktop->Menu().events;
    });
  }

  // Reports `e` as the system would, from wherever the UI thread is now.
  void raise(Ev e) {
    switch (e) {
      case Ev::FocusGained: return window->FocusGained();
      case Ev::FocusLost: return window->FocusLost();
      case Ev::LeftClick: return tray->Clicked(MouseButton::Left);
      case Ev::MenuChoice: return menu->Chosen(0);
      case Ev::Message: return call("t.Echo");
      case Ev::Close: return window->CloseRequested();
      case Ev::Escape: window->EscapePressed(); return;
      case Ev::Chosen: return window->FolderChosen("/chosen");
    }
  }
  void call(const std::string& method) {
    window->MessageArrived({"orvik", "app", true}, R"({"name":")" + method + R"(","args":[]})", Answer([this](Reply r) {
                             std::lock_guard lock(mu);
                             answers.push_back(r ? *r : "error: " + r.error());
                           }));
  }
  std::vector<std::string> answered() {
    std::lock_guard lock(mu);
    return answers;
  }
  int count(const std::string& call) { return int(std::ranges::count(journal->read(), call)); }
};

struct Row {
  const char* why;
  std::vector<Do> steps;
  std::string during;  // the native call from inside which the system reports `raised` (the first time)
  std::vector<Ev> raised;
  std::optional<bool> shown;  // at the end, while the program still runs
  int shows, hides;           // native shows and hides of the panel, in all
  std::vector<std::string> answers = {};
  std::optional<std::string> dialog = {};  // the folder dialog's answer
};

TEST(ShellEvents, WhateverTheSystemReportsFromInsideACall) {
  using enum Do;
  const Row rows[] = {
      // AppKit's own habits alone.
      {"hiding a key window reports losing the keyboard from inside: hidden once, not again from inside",
       {Click, Click},
       "",
       {},
       false,
       1,
       1},
      {"showing makes it key: losing the keyboard afterwards hides it", {Click, LoseKeyboard}, "", {}, false, 1, 1},
      {"losing the keyboard to its own dialog keeps it; hiding answers the dialog from inside the dismissal",
       {Click, OpenDialog, Escape},
       "",
       {},
       false,
       1,
       1,
       {},
       ""},
      {"quitting with the panel shown and key: destroying it reports losing the keyboard from inside",
       {Click, Quit},
       "",
       {},
       {},
       1,
       0},
      {"quitting with the dialog open answers it from inside the dismissal; the panel is not shown again",
       {Click, OpenDialog, Quit},
       "",
       {},
       {},
       1,
       0,
       {},
       ""},
      // What else a system may report from inside a call.
      {"a page message during hide is answered",
       {Click, Click},
       "hide window 0",
       {Ev::Message},
       false,
       1,
       1,
       {"\"echo\""}},
      {"a click during hide waits for it, then shows the panel again",
       {Click, Click},
       "hide window 0",
       {Ev::LeftClick},
       true,
       2,
       1},
      {"the keyboard lost during show: hidden once showing is done",
       {Click},
       "show window 0",
       {Ev::FocusLost},
       false,
       1,
       1},
      {"a close request and Escape during show: hidden once",
       {Click},
       "show window 0",
       {Ev::Close, Ev::Escape},
       false,
       1,
       1},
      {"a page message during an event's script is answered",
       {Emit},
       "evaluate in window 0",
       {Ev::Message},
       false,
       0,
       0,
       {"\"echo\""}},
      {"a folder chosen during the dismissal of its dialog: the first answer counts",
       {Click, OpenDialog, Escape},
       "dismiss folder dialog of window 0",
       {Ev::Chosen},
       false,
       1,
       1,
       {},
       ""},
      {"a tray click and a menu choice while quitting waits for work: neither acts",
       {Click, QuitWhileWorking},
       "",
       {},
       {},
       1,
       0,
       {"{}"}},
      {"a tray click and a menu choice as the loop stops: neither acts",
       {Quit},
       "stop",
       {Ev::LeftClick, Ev::MenuChoice},
       {},
       0,
       0},
      {"a tray click, a menu choice and a message while the panel is destroyed: dropped, the page told",
       {Click, Quit},
       "destroy window 0",
       {Ev::LeftClick, Ev::MenuChoice, Ev::Message},
       {},
       1,
       0,
       {"error: Orvik 正在退出"}},
      {"a click while the tray item is destroyed is dropped", {Quit}, "destroy tray 0", {Ev::LeftClick}, {}, 0, 0},
      // The same event twice.
      {"every event twice acts once", {Click, EveryEventTwice}, "", {}, false, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::future<Result<std::string>> dialog;
    Scene s;
    s.desktop->OnUi([&] {
      s.desktop->Native().during = [&s, &row, fired = false](const std::string& call) mutable {
        if (fired || call != row.during) return;
        fired = true;
        for (Ev e : row.raised) s.raise(e);
      };
    });
    bool quits = false;
    for (Do step : row.steps) {
      switch (step) {
        case Click: s.desktop->OnUi([&] { s.raise(Ev::LeftClick); }); break;
        case Escape: s.desktop->OnUi([&] { s.raise(Ev::Escape); }); break;
        case LoseKeyboard:
          s.desktop->OnUi([&] {
            s.desktop->Win().key = false;
            s.raise(Ev::FocusLost);
          });
          break;
        case OpenDialog: {
          dialog = std::async(std::launch::async, [&] { return s.panel->ChooseFolder({}); });
          bool open = false;
          while (!open) s.desktop->OnUi([&] { open = s.desktop->Win().dialog.has_value(); });
          break;
        }
        case Emit: s.panel->Emit("e", "null"); break;
        case Quit: quits = true; break;
        case QuitWhileWorking:
          s.desktop->OnUi([&] { s.call("t.Slow"); });
          while (!s.slowRunning) std::this_thread::sleep_for(1ms);
          s.desktop->App().Quit();
          s.desktop->OnUi([&] {
            s.raise(Ev::LeftClick);
            s.raise(Ev::MenuChoice);
          });
          quits = true;
          break;
        case EveryEventTwice:
          s.desktop->OnUi([&] {
            for (Ev e : {Ev::FocusGained, Ev::Close, Ev::Escape, Ev::FocusLost, Ev::Chosen}) {
              s.raise(e);
              s.raise(e);
            }
          });
          break;
      }
    }
    // While it runs, the page's calls are answered from a worker: waited for, not timed.
    while (!quits && s.answered().size() < row.answers.size()) std::this_thread::sleep_for(1ms);
    if (!quits && row.shown) {
      bool shown = false;
      s.desktop->OnUi([&] { shown = s.desktop->Win().shown && s.panel->Visible(); });
      EXPECT_EQ(shown, *row.shown);
    }
    s.desktop->App().Quit();
    EXPECT_TRUE(s.desktop->Ended());
    s.desktop.reset();  // the records go, on the UI thread

    EXPECT_EQ(s.count("show window 0"), row.shows);
    EXPECT_EQ(s.count("hide window 0"), row.hides);
    EXPECT_EQ(s.answered(), row.answers);
    EXPECT_FALSE(s.menuActionRan);
    if (row.dialog) { EXPECT_EQ(*dialog.get(), *row.dialog); }
    // Nothing reached the panel once it was destroyed.
    const auto calls = s.journal->read();
    const auto gone = std::ranges::find(calls, "destroy window 0");
    ASSERT_NE(gone, calls.end());
    EXPECT_TRUE(std::none_of(gone + 1, calls.end(), [](const std::string& c) { return c.ends_with("window 0"); }));
  }
}

}  // namespace
}  // namespace orvik::test
