#pragma once
// What the self-check asks of the native side beyond what the program needs: facts only the system
// can tell, and what a member would do, delivered as the system delivers it (never through the
// accessibility interface, which a CI host does not grant). UI thread, unless said otherwise. One file
// per backend (shell/cocoa/probe.mm, shell/gtk/probe.cpp); the program itself never calls these.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/native_handle.hpp"
#include "shell/placement.hpp"

namespace orvik::shell::probe {

// A fact as the system tells it: what it is, whether it holds, and what was seen.
struct Fact {
  std::string What;
  bool Holds = false;
  std::string Seen;
};

// The application shows no Dock icon and no menu bar of its own (on Linux: no task-bar entry).
Fact NoDockIcon(native::Window& panel);
// The status item is on screen with its template image (on Linux: embedded in the tray).
Fact StatusItem(native::Tray& tray);
// Where the icon is; the window's frame on screen (y downwards) while it is shown.
std::optional<IconPlace> IconAt(native::Tray& tray);
std::optional<Rect> FrameOf(native::Window& window);
// Whether the window has the keyboard.
bool HasKeyboard(native::Window& window);

// Escape pressed in the window, as the keyboard delivers it.
void PressEscape(native::Window& window);
// A window of the probe's own takes the keyboard, as when the member clicks elsewhere; it goes again
// with EndElsewhere.
void KeyboardElsewhere();
void EndElsewhere();

// A menu's life as the self-check watches it, readable from any thread; times on the steady clock.
struct MenuWatch {
  std::atomic<bool> Opened{false}, Closed{false};
  std::atomic<bool> ClosedByTimer{false};  // the timer of the loop's own kind closed it, not the spare
  std::atomic<std::chrono::steady_clock::rep> OpenedAt{0}, ClosedAt{0};
};
// The status item right-clicked from the system's own loop, as a click comes (never inside a step of
// the shell's); the menu that opens is closed `after` later by a timer of the kind the shell's own
// timers are, and by a spare one of another kind a while later should that one never fire.
std::shared_ptr<MenuWatch> RightClickAndCloseAfter(native::Tray& tray, native::Menu& menu,
                                                   std::chrono::milliseconds after);

// The window's folder dialog once it shows: whether it has the keyboard. None while none shows.
std::optional<Fact> DialogKeyboard(native::Window& parent);
// Its Cancel, as the member would press it.
void CancelDialog(native::Window& parent);

// On a worker, inside a task: an object left to the task's autorelease pool, and the question whether
// it has gone yet (from any thread). None where the system has no such pools.
std::function<bool()> LeaveToTaskPool();

// From any thread: whether the system's log holds an entry of this process's with `text` in it (a
// log that cannot be read says why). None where the program writes nothing there
// (core/system_log.hpp).
std::optional<Fact> SystemLogHolds(std::string_view text);

}  // namespace orvik::shell::probe
