/*
 * Runs each callback at most once, either in RequestStop or in its own constructor. Source, tokens
 * and callbacks share one StopState, whose mutex guards all its fields but is released while a
 * callback runs, so that the callback may use them too.
 */
#include "core/stop.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvik {

struct StopState {
  std::mutex mu;
  std::condition_variable cv;
  bool requested = false;
  std::vector<StopCallback*> waiting;  // registered, not run yet
  StopCallback* running = nullptr;
  std::thread::id runner;
};

bool StopToken::StopRequested() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mu);
  return state_->requested;
}

StopSource::StopSource() : state_(std::make_shared<StopState>()) {}

bool StopSource::StopRequested() const { return StopToken(state_).StopRequested(); }

bool StopSource::RequestStop() {
  StopState& s = *state_;
  std::unique_lock lock(s.mu);
  if (s.requested) return false;
  s.requested = true;
  s.runner = std::this_thread::get_id();
  // The newest callback runs first. The list is read afresh each round, as callbacks can be
  // destroyed while the lock is released.
  while (!s.waiting.empty()) {
    StopCallback* cb = s.waiting.back();
    s.waiting.pop_back();
    s.running = cb;
    lock.unlock();
    cb->fn_();
    lock.lock();
    // The callback may be destroyed by now, so only the shared state is touched.
    s.running = nullptr;
    s.cv.notify_all();
  }
  return true;
}

StopCallback::StopCallback(const StopToken& token, std::function<void()> fn) : fn_(std::move(fn)) {
  if (!token.state_) return;
  std::unique_lock lock(token.state_->mu);
  if (token.state_->requested) {
    // state_ stays null on this path, so the destructor has nothing to remove or wait for.
    lock.unlock();
    fn_();
    return;
  }
  state_ = token.state_;
  state_->waiting.push_back(this);
}

StopCallback::~StopCallback() {
  if (!state_) return;
  std::unique_lock lock(state_->mu);
  auto it = std::ranges::find(state_->waiting, this);
  if (it != state_->waiting.end()) {
    state_->waiting.erase(it);
    return;
  }
  // A callback destroyed on the thread that runs it must not wait, or it would wait for itself
  // forever.
  if (state_->runner != std::this_thread::get_id()) state_->cv.wait(lock, [this] { return state_->running != this; });
}

}  // namespace orvik
