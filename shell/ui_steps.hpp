#pragma once
// The core's side of native events (the core's own files only). Everything the core does on the UI
// thread runs as a step, and steps never overlap:
// - an event raised while a step runs (by a native call inside it) waits until the outermost step
//   has ended, then runs as a step of its own, in the order events arrived;
// - a native call that runs a loop of its own until the member ends it (AppKit's menu tracking) is
//   never made inside a step, where every event it lets through would wait for it: it is made once
//   the outermost step has ended, and events raised while it runs are served as they come;
// - once the application's teardown has begun, events are dropped;
// - each rule re-reads the state when its event runs, so the same event twice does no more than once.
#include <deque>
#include <functional>

namespace orvik::shell {

class Registry;

class UiSteps {
 public:
  explicit UiSteps(Registry& app) : app_(&app) {}

  // Runs `step` now, on the UI thread. A step started inside another belongs to it.
  template <class Step>
  decltype(auto) Run(Step&& step) {
    ++depth_;
    struct Leave {
      UiSteps& steps;
      ~Leave() {
        if (--steps.depth_ == 0) steps.settle();
      }
    } leave{*this};
    return step();
  }

  // An event: `handle` runs as a step now, or once the running step has ended; never after Close.
  void Raise(std::function<void(Registry&)> handle);
  // A native call that may run a loop of its own: made now when no step runs, otherwise once the
  // outermost one has ended (after the events that came meanwhile); never after Close.
  void Outside(std::function<void(Registry&)> call);
  // Teardown has begun: nothing reaches the core any more.
  void Close();
  // The application, or null once closed. UI thread only.
  Registry* Live() const { return app_; }

 private:
  // With no step running: the events that waited, then the calls made outside steps.
  void settle();

  Registry* app_;
  int depth_ = 0;
  std::deque<std::function<void(Registry&)>> waiting_, outside_;
};

}  // namespace orvik::shell
