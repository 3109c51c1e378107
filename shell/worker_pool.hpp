#pragma once
// The threads that run page calls, menu actions and listeners, owned by the application. A task
// never waits for another: the pool starts a worker whenever none is free (up to a cap), and lets a
// worker go after it has been idle a while. At quit it takes no new work, drops what has not begun,
// and waits for what runs. No thread is ever detached.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orvik::shell {

class WorkerPool {
 public:
  using Task = std::function<void()>;
  // How a worker runs each task: inside what the system wants around work off the UI thread (a Mac
  // drains an autorelease pool per task); none runs it as it is.
  using Runner = void (*)(const Task& task);
  static constexpr size_t kMaxWorkers = 32;
  static constexpr std::chrono::milliseconds kIdleLimit = std::chrono::seconds(30);

  explicit WorkerPool(size_t maxWorkers = kMaxWorkers, std::chrono::milliseconds idleLimit = kIdleLimit,
                      Runner run = nullptr);
  ~WorkerPool();  // Close(), then waits for every running task
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // From any thread, a task included. False once closed, or when no worker can be had at all: the
  // task is dropped.
  bool Submit(Task task);
  // No new tasks from now on; tasks that have not begun are dropped (destroyed, not run).
  void Close();
  // Runs `then` once no task is running (at once, here, if none is).
  void WhenIdle(std::function<void()> then);
  // Waits until no task is running, or the time is up; true when none is.
  bool WaitIdle(std::chrono::steady_clock::duration limit);

  size_t Workers() const;  // threads alive now

 private:
  void work();
  void reapLocked(std::vector<std::thread>& out);
  void notifyIdleLocked(std::vector<std::function<void()>>& out);

  const size_t maxWorkers_;
  const std::chrono::milliseconds idleLimit_;
  const Runner run_;
  mutable std::mutex mu_;
  std::condition_variable wake_, idle_;
  std::deque<Task> queue_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread::id> exited_;  // returned from work(), not joined yet
  std::vector<std::function<void()>> whenIdle_;
  size_t free_ = 0, busy_ = 0;
  bool closed_ = false;
};

}  // namespace orvik::shell
