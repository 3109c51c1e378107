#pragma once
// Asking long work to stop: a source requests it once, tokens see it, callbacks run when it is
// requested. (The standard stop_token is missing from the libc++ some Macs build with.)
#include <functional>
#include <memory>

namespace orvik {

struct StopState;

class StopToken {
 public:
  StopToken() = default;  // never stops
  bool StopRequested() const;

 private:
  friend class StopSource;
  friend class StopCallback;
  explicit StopToken(std::shared_ptr<StopState> s) : state_(std::move(s)) {}
  std::shared_ptr<StopState> state_;
};

class StopSource {
 public:
  StopSource();
  // Runs the registered callbacks on this thread; false when stop was already requested.
  bool RequestStop();
  bool StopRequested() const;
  StopToken Token() const { return StopToken(state_); }

 private:
  std::shared_ptr<StopState> state_;
};

// Runs `fn` once stop is requested (at once, here, if it already was), unless destroyed first.
// Its destructor waits while `fn` runs on another thread.
class StopCallback {
 public:
  StopCallback(const StopToken& token, std::function<void()> fn);
  ~StopCallback();
  StopCallback(const StopCallback&) = delete;
  StopCallback& operator=(const StopCallback&) = delete;

 private:
  friend class StopSource;
  std::shared_ptr<StopState> state_;
  std::function<void()> fn_;
};

}  // namespace orvik
