// Native events at awkward moments. AppKit reports some events from inside the very call that
// causes them (resign-key from inside orderOut, a sheet's answer from inside endSheet); a system may
// report one twice, or while the application is being torn down. The fake backend does what AppKit
// does, and each row adds what a system reports from inside one more native call. Whatever happens,
// the core finishes the step it is in first, touches nothing that is going, and acts once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "tests/shell/panel_fixture.hpp"

namespace orvik::test {
namespace {

using namespace shell;
using namespace std::chrono_literals;

// What the system reports.
enum class Ev { FocusGained, FocusLost, LeftClick, MenuChoice, Message, Close, Escape, Chosen };
// What the member (or the program) does.
enum class Do { Click, Escape, LoseKeyboard, OpenDialog, Emit, Quit, QuitWhileWorking, EveryEventTwice };

// Reports `e` as the system would, from wherever the UI thread is now.
void raise(Panel& s, Ev e) {
  switch (e) {
    case Ev::FocusGained: return s.windowEvents->FocusGained();
    case Ev::FocusLost: return s.windowEvents->FocusLost();
    case Ev::LeftClick: return s.trayEvents->Clicked(MouseButton::Left);
    case Ev::MenuChoice: return s.menuEvents->Chosen(0);
    case Ev::Message: s.send(R"({"name":"t.Echo","args":["\"echo\""]})"); return;
    case Ev::Close: return s.windowEvents->CloseRequested();
    case Ev::Escape: s.windowEvents->EscapePressed(); return;
    case Ev::Chosen: return s.windowEvents->FolderChosen("/chosen");
  }
}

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
    Panel s;
    s.desktop->OnUi([&] {
      s.desktop->Native().during = [&s, &row, fired = false](const std::string& call) mutable {
        if (fired || call != row.during) return;
        fired = true;
        for (Ev e : row.raised) raise(s, e);
      };
    });
    bool quits = false;
    for (Do step : row.steps) {
      switch (step) {
        case Click: s.desktop->OnUi([&] { raise(s, Ev::LeftClick); }); break;
        case Escape: s.desktop->OnUi([&] { raise(s, Ev::Escape); }); break;
        case LoseKeyboard:
          s.desktop->OnUi([&] {
            s.desktop->Win().key = false;
            raise(s, Ev::FocusLost);
          });
          break;
        case OpenDialog:
          dialog = std::async(std::launch::async, [&] { return s.panel->ChooseFolder({}); });
          s.awaitDialog();
          break;
        case Emit: s.panel->Emit("e", "null"); break;
        case Quit: quits = true; break;
        case QuitWhileWorking:
          s.call(R"({"name":"t.Slow","args":[]})");
          while (!s.slowRunning) std::this_thread::sleep_for(1ms);
          s.desktop->App().Quit();
          s.desktop->OnUi([&] {
            raise(s, Ev::LeftClick);
            raise(s, Ev::MenuChoice);
          });
          quits = true;
          break;
        case EveryEventTwice:
          s.desktop->OnUi([&] {
            for (Ev e : {Ev::FocusGained, Ev::Close, Ev::Escape, Ev::FocusLost, Ev::Chosen}) {
              raise(s, e);
              raise(s, e);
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

// AppKit tracks an open menu in a loop of its own, inside the call that opens it: while the menu is
// open, what comes meanwhile is served, not held until it closes.
TEST(ShellEvents, WhileTheMenuIsOpenEverythingElseIsServed) {
  Panel p;
  auto clicked =
      std::async(std::launch::async, [&] { p.desktop->OnUi([&] { p.trayEvents->Clicked(MouseButton::Right); }); });
  for (bool open = false; !open;) p.desktop->OnUi([&] { open = p.desktop->Tray().menuOpen; });

  EXPECT_EQ(p.call(R"({"name":"t.Echo","args":["\"hi\""]})").get(), R"("hi")") << "a page call";
  p.panel->Emit("orvik.setup.progress", "{}");
  p.desktop->OnUi([&] { EXPECT_EQ(p.win().scripts.size(), 1u) << "an event to the page"; });
  EXPECT_TRUE(std::async(std::launch::async, [&] { return p.app->RunOnUi([] {}); }).get()) << "a worker's step";
  std::promise<void> ready;
  p.desktop->OnUi([&] {
    p.panel->WhenReady([&] { ready.set_value(); });
    p.win().events.PageLoaded();  // ready by a timer, a second later
  });
  ready.get_future().get();
  p.desktop->OnUi([&] { EXPECT_TRUE(p.desktop->Tray().menuOpen) << "all of it while the menu was open"; });

  // The member chooses an entry: the menu closes, then the entry acts.
  p.desktop->OnUi([&] {
    p.desktop->Tray().menuOpen = false;
    p.menuEvents->Chosen(0);
  });
  clicked.get();
  while (!p.shown()) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(p.menuActionRan);

  // Quitting while it is open ends its loop too.
  auto reopened =
      std::async(std::launch::async, [&] { p.desktop->OnUi([&] { p.trayEvents->Clicked(MouseButton::Right); }); });
  for (bool open = false; !open;) p.desktop->OnUi([&] { open = p.desktop->Tray().menuOpen; });
  p.app->Quit();
  EXPECT_TRUE(p.desktop->Ended());
  reopened.get();
  EXPECT_EQ(p.count("pop up menu 0"), 2);
}

}  // namespace
}  // namespace orvik::test
