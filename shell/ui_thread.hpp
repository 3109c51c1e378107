#pragma once
// The UI thread and the ways onto it, each named for its rule (ui_steps.hpp): on the UI thread, work
// runs as a step, a timer fires as an event, and a native call with a loop of its own is made
// outside any step; from any other thread, work is posted, and may be waited for. The shell core's
// own files only.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <thread>
#include <utility>

#include "shell/native_handle.hpp"
#include "shell/ui_steps.hpp"

namespace orvik::shell {

class Registry;

class UiThread {
 public:
  // The calling thread is the UI thread. `checked`: the entry points that belong to one side of it
  // abort when called on the other (debug and test builds).
  UiThread(Registry& app, bool checked);
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // The native loop that runs what is posted; set once, before anything is.
  void attach(native::App& app) { native_ = &app; }
  // Where a backend's events enter (events.hpp): shared with the handles, which may outlive us.
  const std::shared_ptr<UiSteps>& steps() const { return steps_; }

  // Abort unless called on the UI thread (if checked).
  void checkOn(std::source_location where = std::source_location::current()) const;
  // Abort when called on the UI thread (if checked): for what waits for it, and would wait forever.
  void checkOff(std::source_location where = std::source_location::current()) const;

  // On the UI thread. `s` runs now as a step: an event it raises waits until the outermost step ends.
  template <class Step>
  decltype(auto) step(Step&& s) {
    checkOn();
    return steps_->Run(std::forward<Step>(s));
  }
  // On the UI thread. A native call that may run a loop of its own until the member ends it (menu
  // tracking), made outside any step, so that what happens meanwhile is served.
  void outside(std::function<void()> call);
  // On the UI thread. `fire` runs as an event after `delay`.
  void after(std::chrono::milliseconds delay, std::function<void()> fire);

  // From any thread. `s` queued to run as a step, not waited for. False once the loop has ended:
  // `s` is then kept, and destroyed on the UI thread (dropLate), never on the caller's.
  bool post(std::function<void()> s);
  // From any thread. `s` runs as a step on the UI thread while the caller waits (at once when called
  // there). False when it could not run: the loop ended first.
  bool runAndWait(const std::function<void()>& s);

  // The backend's wake-up after post: what is queued runs.
  void woken();
  // The loop has ended: nothing queued runs any more; what was waiting is destroyed here.
  void endLoop();
  // What was posted after the end, destroyed here on the UI thread.
  void dropLate();

 private:
  const bool checked_;
  const std::thread::id thread_ = std::this_thread::get_id();
  const std::shared_ptr<UiSteps> steps_;
  native::App* native_ = nullptr;
  std::mutex mu_;
  std::deque<std::function<void()>> queued_, late_;  // late_: posted after the end, not run
  bool open_ = true, woken_ = false;
};

}  // namespace orvik::shell
