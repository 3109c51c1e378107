#pragma once
// What the shell's records are made from. The core keeps them; a backend is handed a copy of the part
// it needs when it makes the native side of a record.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace orvik::shell {

#ifdef NDEBUG
inline constexpr bool kDebugBuild = false;
#else
inline constexpr bool kDebugBuild = true;
#endif

// Fixed for this program: no Dock icon or task-bar entry, not quitting when the last window closes,
// no single-instance lock.
struct AppSettings {
  std::string Name;
  // How long running work may take to end at quit.
  std::chrono::milliseconds QuitGrace{5000};
  // Entry points that belong to the UI thread abort when called from another (debug and test builds).
  bool CheckUiThread = kDebugBuild;
  // Told of each step of the start as it is reached, on the UI thread: "toolkit up", "web context
  // made", "page requested", "first view ready" (or "first view assumed": the page never said so,
  // and a second after its load counts instead), "panel shown" (a backend reports those it has). The
  // test build prints them for the start-up benchmark and the window tests; the program sets none.
  std::function<void(std::string_view step)> StartStep;
};

struct WindowSettings {
  std::string Name;
  std::string Title;
  int Width = 0, Height = 0;
  bool Resizable = true;
  bool Frameless = false;
  bool AlwaysOnTop = false;
  bool Hidden = false;
  std::string StartUrl = "/";
  bool Transparent = false;  // no background of its own: the system's translucent backdrop shows
  bool HideOnFocusLost = false;
  bool HideOnEscape = false;
  std::string Script;  // an extra script run in our page when its document has loaded (none by default)
};

struct FolderDialog {
  std::string Title;
  std::string Start;  // the folder it opens in
};

}  // namespace orvik::shell
