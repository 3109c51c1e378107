#pragma once
// The core's side of native events (the core's own files only). Everything the core does on the UI
// thread runs as a step, and steps never overlap:
// - an event raised while a step runs (by a native call inside it) waits until the outermost step
//   has ended, then runs as a step of its own, in the order events arrived;
// - once the application's teardown has begun, events are dropped;
// - each rule re-reads the state when its event runs, so the same event twice does no more than once.
#include <deque>
#include <functional>

namespace orvik::shell {

class AppContext;

class UiSteps {
 public:
  explicit UiSteps(AppContext& app) : app_(&app) {}

  // Runs `step` now, on the UI thread. A step started inside another belongs to it.
  template <class Step>
  decltype(auto) Run(Step&& step) {
    ++depth_;
    struct Leave {
      UiSteps& steps;
      ~Leave() {
        if (--steps.depth_ == 0) steps.drain();
      }
    } leave{*this};
    return step();
  }

  // An event: `handle` runs as a step now, or once the running step has ended; never after Close.
  void Raise(std::function<void(AppContext&)> handle);
  // Teardown has begun: nothing reaches the core any more.
  void Close();
  // The application, or null once closed. UI thread only.
  AppContext* Live() const { return app_; }

 private:
  void drain();

  AppContext* app_;
  int depth_ = 0;
  std::deque<std::function<void(AppContext&)>> waiting_;
};

}  // namespace orvik::shell
