#pragma once
// The one way native events reach the core. A backend is handed a handle with each thing it makes
// and calls it, on the UI thread, whenever the system reports something about that thing. That may
// happen at any moment: from inside a native call the core itself is making (AppKit sends resign-key
// from inside orderOut), twice, or while the application is being torn down. The core takes care of
// all three (ui_steps.hpp); a backend just reports.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "page/assets.hpp"
#include "page/bridge.hpp"

namespace orvik::shell {

class UiSteps;

// The answer to a call the program cannot take any more.
inline constexpr std::string_view kQuittingText = "Orvik 正在退出";

enum class MouseButton { Left, Right };

// The page's reply channel for one call, made by the backend around its native reply: the result's
// JSON or the error's text. The core answers it once, on the UI thread; dropped unanswered (the
// program is ending), it tells the page so, and the page's promise never hangs.
class Answer {
 public:
  explicit Answer(std::function<void(page::Reply)> send) : send_(std::move(send)) {}
  Answer(Answer&& other) noexcept : send_(std::exchange(other.send_, nullptr)) {}
  Answer& operator=(Answer&&) = delete;
  ~Answer();
  void operator()(page::Reply reply);

 private:
  std::function<void(page::Reply)> send_;
};

// Handles are cheap to copy and safe to call at any moment on the UI thread, even after the record
// or the whole core has gone: what reaches nothing is dropped.
class AppEvents {
 public:
  void Launched() const;       // the loop runs
  void Reopened() const;       // the application was opened again while running
  void QuitRequested() const;  // the system asks the application to end (logout, a quit from outside)
  void Woken() const;          // after native::wake: the steps queued for the UI thread

 private:
  friend class Registry;
  explicit AppEvents(std::shared_ptr<UiSteps> steps) : steps_(std::move(steps)) {}
  std::shared_ptr<UiSteps> steps_;
};

class WindowEvents {
 public:
  void CloseRequested() const;
  bool EscapePressed() const;  // true when the key was taken (the window hides)
  void FocusGained() const;    // the window has the keyboard
  void FocusLost() const;
  void FolderChosen(std::string path) const;  // the folder dialog's answer: "" when cancelled or dismissed
  void PageLoaded() const;                    // the page has loaded (its load event)
  void PageGone() const;                      // the page's web process ended, leaving the view blank
  // One call from a page: `from` is judged at once; the request and the answer go to the bridge.
  void MessageArrived(const page::PageOrigin& from, std::string request, Answer answer) const;

 private:
  friend class Registry;
  WindowEvents(std::shared_ptr<UiSteps> steps, size_t index) : steps_(std::move(steps)), index_(index) {}
  std::shared_ptr<UiSteps> steps_;
  size_t index_;
};

class TrayEvents {
 public:
  void Clicked(MouseButton button) const;

 private:
  friend class Registry;
  TrayEvents(std::shared_ptr<UiSteps> steps, size_t index) : steps_(std::move(steps)), index_(index) {}
  std::shared_ptr<UiSteps> steps_;
  size_t index_;
};

class MenuEvents {
 public:
  void Chosen(size_t entry) const;  // the entry's index, in the order added

 private:
  friend class Registry;
  MenuEvents(std::shared_ptr<UiSteps> steps, size_t index) : steps_(std::move(steps)), index_(index) {}
  std::shared_ptr<UiSteps> steps_;
  size_t index_;
};

}  // namespace orvik::shell
