#pragma once
// A step handed to another thread's queue while the caller waits for it: the wait ends when the step
// has run, or when it was destroyed unrun (its queue went away first).
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace orvik::shell {

class WaitedStep {
 public:
  // `step` must outlive the wait.
  explicit WaitedStep(const std::function<void()>& step) : job_(std::make_shared<Job>(&step, state_)) {}

  // What to queue, once: runs the step.
  std::function<void()> Take() {
    return [job = std::move(job_)] {
      (*job->step)();
      job->ran = true;
    };
  }
  // Whether the step ran. Call after Take's function was queued (or dropped).
  bool Wait() {
    job_.reset();
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [&] { return state_->finished; });
    return state_->ran;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool finished = false, ran = false;
  };
  // Signals the waiter as it goes, run or not.
  struct Job {
    Job(const std::function<void()>* s, std::shared_ptr<State> w) : step(s), state(std::move(w)) {}
    ~Job() {
      std::lock_guard lock(state->mu);
      state->finished = true;
      state->ran = ran;
      state->cv.notify_all();
    }
    const std::function<void()>* step;
    std::shared_ptr<State> state;
    bool ran = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::shared_ptr<Job> job_;
};

}  // namespace orvik::shell
