#include "shell/ui_thread.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/native.hpp"
#include "shell/waited_step.hpp"

namespace orvik::shell {

UiThread::UiThread(Registry& app, bool checked) : checked_(checked), steps_(std::make_shared<UiSteps>(app)) {}

void UiThread::checkOn(std::source_location where) const {
  if (!checked_ || std::this_thread::get_id() == thread_) return;
  std::fprintf(stderr, "shell: %s called off the UI thread\n", where.function_name());
  std::abort();
}

void UiThread::checkOff(std::source_location where) const {
  if (!checked_ || std::this_thread::get_id() != thread_) return;
  std::fprintf(stderr, "shell: %s called on the UI thread, which it would wait for\n", where.function_name());
  std::abort();
}

void UiThread::outside(std::function<void()> call) {
  steps_->Outside([call = std::move(call)](Registry&) { call(); });
}

// The timer may fire at any moment, even after the core has gone: as an event, it then reaches nothing.
void UiThread::after(std::chrono::milliseconds delay, std::function<void()> fire) {
  checkOn();
  native::after(*native_, delay,
                [steps = steps_, fire = std::move(fire)] { steps->Raise([fire](Registry&) { fire(); }); });
}

bool UiThread::post(std::function<void()> s) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    if (!open_) {
      late_.push_back(std::move(s));
      return false;
    }
    queued_.push_back(std::move(s));
    wake = !std::exchange(woken_, true);
  }
  if (wake) native::wake(*native_);
  return true;
}

bool UiThread::runAndWait(const std::function<void()>& s) {
  if (std::this_thread::get_id() == thread_) {
    step(s);
    return true;
  }
  // Should the loop end first, the step is destroyed unrun, on the UI thread, and the wait ends too.
  WaitedStep waited(s);
  if (!post(waited.Take())) return false;
  return waited.Wait();
}

void UiThread::woken() {
  std::deque<std::function<void()>> due;
  {
    std::lock_guard lock(mu_);
    due.swap(queued_);
    woken_ = false;
  }
  for (auto& s : due) step(s);
}

void UiThread::endLoop() {
  std::deque<std::function<void()>> unrun;
  {
    std::lock_guard lock(mu_);
    open_ = false;
    unrun.swap(queued_);
  }
  unrun.clear();  // here, on the UI thread: their waiters learn the steps will not run
}

void UiThread::dropLate() {
  std::deque<std::function<void()>> late;
  {
    std::lock_guard lock(mu_);
    late.swap(late_);
  }
}

}  // namespace orvik::shell
