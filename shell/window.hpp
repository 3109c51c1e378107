#pragma once
// A web-view window and its rules: shown and hidden, hidden on Escape, when it loses the keyboard
// (not to its own dialog) and on a close request; its folder dialog; the page's calls to the bridge
// and events to the page.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "shell/events.hpp"
#include "shell/native_handle.hpp"
#include "shell/placement.hpp"
#include "shell/settings.hpp"

namespace orvik::shell {

class Registry;
class UiThread;

class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  const WindowSettings& Settings() const { return settings_; }
  // The backend's window, for the self-check's probe (shell/probe.hpp).
  native::Window& Native() const { return *native_; }

  // UI thread.
  bool Visible() const;
  // Shown above others with the keyboard: its top-left corner at `at` (screen coordinates, y
  // downwards) when given, otherwise where it last was (centred the first time).
  void Show(std::optional<Point> at = std::nullopt);
  void Hide();  // its folder dialog goes too, answered as cancelled

  // From any thread.
  // The event to the window's page, where the runtime module hands it to its listeners. Dropped when
  // the loop has ended.
  void Emit(std::string_view name, std::string_view json);
  // From any thread but the UI thread (aborts there in debug and test builds: it would wait for
  // itself). The folder dialog for this window; waits for its answer: the chosen folder, or "" when
  // it was cancelled or the window hid. One at a time; none once quitting has begun.
  Result<std::string> ChooseFolder(const FolderDialog& dialog);
  // UI thread: `then` runs there once the page shows its first view, laid out (at once if it already
  // does), so that a window shown then is never empty. A page that has loaded but never says so
  // counts as ready a second after its load.
  void WhenReady(std::function<void()> then);

 private:
  friend class Registry;
  friend class WindowEvents;
  Window(Registry& app, const WindowSettings& settings, native::Ptr<native::Window> native);

  // What the backend reports (through WindowEvents), each a step of its own.
  void closeRequested();
  bool takesEscape() const;
  void escapePressed();
  void focusGained();
  void focusLost();
  void pageLoaded();
  void pageReady(std::string_view step);  // `step`: how the start reports it
  void pageGone();
  void messageArrived(bool fromOurPage, std::string request, Answer answer);
  // The dialog's answer reaches whoever waits for it; the window takes the keyboard back.
  void folderChosen(std::string path);

  void answer(uint64_t call, page::Reply reply);
  void dismissDialog();
  void dialogAnswered(std::string path);
  void dropCalls();  // the loop has ended: calls still running are told so

  Registry& app_;
  UiThread& ui_;
  const WindowSettings settings_;
  // UI thread only.
  bool visible_ = false, everShown_ = false, focused_ = false;
  bool ready_ = false;
  std::vector<std::function<void()>> whenReady_;
  std::optional<std::chrono::steady_clock::time_point> pageGoneAt_;
  // While its folder dialog is open, where the answer goes; losing the keyboard to the dialog does
  // not hide the window.
  std::function<void(std::string)> dialog_;
  native::Ptr<native::Window> native_;
  std::map<uint64_t, Answer> calls_;  // the page's calls still running, by number
  uint64_t lastCall_ = 0;
};

}  // namespace orvik::shell
