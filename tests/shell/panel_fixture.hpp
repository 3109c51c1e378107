#pragma once
// The panel as the program sets it up, on the fake backend: a status-bar item with the panel window
// attached and a menu whose one entry shows it at the icon, and a page bridge with a quick method
// (t.Echo answers its first argument) and a slow one (t.Slow ends only once quitting has begun, and
// then only while `release` lets it).
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop.hpp"
#include "page/bridge.hpp"
#include "page/protocol.hpp"
#include "shell/shell.hpp"
#include "tests/support/fake_native.hpp"

namespace orvik::test {

struct Panel {
  page::Bridge bridge;
  shell::Application* app = nullptr;
  shell::Window* panel = nullptr;
  shell::TrayItem* tray = nullptr;
  shell::Menu* menu = nullptr;
  std::atomic<bool> menuActionRan{false}, slowRunning{false}, slowSawStop{false};
  std::atomic<bool> release{true};
  std::unique_ptr<FakeDesktop> desktop;
  // Every native call, kept past the desktop's end.
  std::shared_ptr<shell::native::Journal> journal;
  std::mutex mu;
  std::vector<std::string> answers;  // what the page's calls were answered, in order
  // The handles the backend was given, kept as its own callbacks keep them: they outlive the records.
  std::optional<shell::WindowEvents> windowEvents;
  std::optional<shell::TrayEvents> trayEvents;
  std::optional<shell::MenuEvents> menuEvents;

  // `more` adds to the set-up, on the UI thread before the loop runs.
  explicit Panel(std::function<void(Panel&)> more = {}, shell::AppSettings settings = FakeDesktop::Settings()) {
    using namespace std::chrono_literals;
    bridge.Add("t.Echo", [](page::Arguments args, const Sink&) -> page::Reply {
      return std::string(args[0].get_c_str().value());
    });
    bridge.Add("t.Slow", [this](page::Arguments, const Sink&) -> page::Reply {
      slowRunning = true;
      while (!app->Stopping().StopRequested()) std::this_thread::sleep_for(1ms);
      slowSawStop = true;
      while (!release) std::this_thread::sleep_for(1ms);
      return "{}";
    });
    desktop = std::make_unique<FakeDesktop>(
        [this, more](shell::Application& a) {
          app = &a;
          tray = &a.CreateTrayItem();
          panel = &a.CreateWindow(DesktopSettings{}.Panel);
          menu = &a.CreateMenu();
          menu->AddEntry("打开面板", [this] {
            menuActionRan = true;
            tray->ShowAttached();
          });
          tray->SetMenu(*menu);
          tray->AttachWindow(*panel, DesktopSettings{}.PanelOffset);
          a.Serve(bridge);
          if (more) more(*this);
        },
        settings);
    journal = desktop->Journal();
    desktop->OnUi([&] {
      windowEvents = win().events;
      trayEvents = desktop->Tray().events;
      menuEvents = desktop->Menu().events;
    });
  }

  // The backend's records: on the UI thread only (desktop->OnUi).
  shell::native::Window& win() { return desktop->Win(); }
  bool shown() {
    bool s = false;
    desktop->OnUi([&] { s = win().shown && panel->Visible(); });
    return s;
  }
  // Another application takes the keyboard, as the system reports it. UI thread.
  void loseKeyboard() {
    if (std::exchange(win().key, false)) win().events.FocusLost();
  }
  // A right click on the icon: the menu opens (its loop runs inside the native call, as AppKit's
  // does) and the member closes it again without choosing.
  void openAndCloseMenu() {
    auto clicked = std::async(std::launch::async,
                              [this] { desktop->OnUi([this] { trayEvents->Clicked(shell::MouseButton::Right); }); });
    for (bool open = false; !open;) desktop->OnUi([&] { open = desktop->Tray().menuOpen; });
    desktop->OnUi([this] { desktop->Tray().menuOpen = false; });
    clicked.get();
  }
  // Waits until the folder dialog is open.
  void awaitDialog() {
    for (bool open = false; !open;) desktop->OnUi([&] { open = win().dialog.has_value(); });
  }
  int count(const std::string& call) { return int(std::ranges::count(journal->read(), call)); }

  // One call as the page sends it, from `from`. Its answer is kept in `answers`; the future holds it
  // too, or "unanswered" if the answer was dropped. UI thread, even while the panel goes.
  std::future<std::string> send(const std::string& request, page::PageOrigin from = {"orvik", "app", true}) {
    auto reply = std::make_shared<std::promise<std::string>>();
    struct Once {
      std::shared_ptr<std::promise<std::string>> p;
      bool sent = false;
      ~Once() {
        if (!sent) p->set_value("unanswered");
      }
    };
    auto once = std::make_shared<Once>(reply);
    windowEvents->MessageArrived(from, request, shell::Answer([this, once](page::Reply r) {
                                   const std::string text = r ? *r : "error: " + r.error();
                                   {
                                     std::lock_guard lock(mu);
                                     answers.push_back(text);
                                   }
                                   once->p->set_value(text);
                                   once->sent = true;
                                 }));
    return reply->get_future();
  }
  // The same from a test's own thread.
  std::future<std::string> call(const std::string& request, page::PageOrigin from = {"orvik", "app", true}) {
    std::future<std::string> reply;
    desktop->OnUi([&] { reply = send(request, from); });
    return reply;
  }
  std::vector<std::string> answered() {
    std::lock_guard lock(mu);
    return answers;
  }
};

}  // namespace orvik::test
