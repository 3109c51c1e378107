#include "shell/worker_pool.hpp"

#include <system_error>

namespace orvik::shell {

WorkerPool::WorkerPool(size_t maxWorkers, std::chrono::milliseconds idleLimit, Runner run)
    : maxWorkers_(maxWorkers), idleLimit_(idleLimit), run_(run) {}

WorkerPool::~WorkerPool() {
  Close();
  std::map<std::thread::id, std::thread> threads;
  {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return busy_ == 0; });
    threads.swap(threads_);
    exited_.clear();
  }
  for (auto& [id, t] : threads) t.join();
}

bool WorkerPool::Submit(Task task) {
  std::vector<std::thread> finished;
  Task refused;  // destroyed after the lock is let go
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    reapLocked(finished);
    queue_.push_back(std::move(task));
    if (free_ >= queue_.size()) {
      wake_.notify_one();
    } else if (threads_.size() < maxWorkers_) {
      try {
        std::thread t([this] { work(); });
        threads_.emplace(t.get_id(), std::move(t));
        ++free_;  // counted free until it takes the task
      } catch (const std::system_error&) {
        // No thread to be had (a process limit): the task waits for a busy worker, if there is one.
        if (threads_.empty()) {
          refused = std::move(queue_.back());
          queue_.pop_back();
        }
      }
    }
    // At the cap the task waits for the next free worker.
  }
  for (auto& t : finished) t.join();
  return refused == nullptr;
}

void WorkerPool::Close() {
  std::deque<Task> dropped;
  std::vector<std::function<void()>> idleNow;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(queue_);
    notifyIdleLocked(idleNow);
  }
  wake_.notify_all();
  dropped.clear();  // outside the lock: a task's captures may do work when destroyed
  for (auto& f : idleNow) f();
}

void WorkerPool::WhenIdle(std::function<void()> then) {
  {
    std::lock_guard lock(mu_);
    if (busy_ > 0 || !queue_.empty()) {
      whenIdle_.push_back(std::move(then));
      return;
    }
  }
  then();
}

bool WorkerPool::WaitIdle(std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(mu_);
  return idle_.wait_for(lock, limit, [this] { return busy_ == 0 && queue_.empty(); });
}

size_t WorkerPool::Workers() const {
  std::lock_guard lock(mu_);
  return threads_.size() - exited_.size();
}

void WorkerPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (!wake_.wait_for(lock, idleLimit_, [this] { return closed_ || !queue_.empty(); }) || closed_) break;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    --free_;
    ++busy_;
    lock.unlock();
    if (run_) run_(task);
    else task();
    task = nullptr;  // its captures go before the pool counts it done
    lock.lock();
    --busy_;
    ++free_;
    std::vector<std::function<void()>> idleNow;
    notifyIdleLocked(idleNow);
    if (!idleNow.empty()) {
      lock.unlock();
      for (auto& f : idleNow) f();
      lock.lock();
    }
  }
  --free_;
  exited_.push_back(std::this_thread::get_id());
}

void WorkerPool::reapLocked(std::vector<std::thread>& out) {
  for (auto id : exited_) {
    auto it = threads_.find(id);
    out.push_back(std::move(it->second));
    threads_.erase(it);
  }
  exited_.clear();
}

void WorkerPool::notifyIdleLocked(std::vector<std::function<void()>>& out) {
  if (busy_ > 0 || !queue_.empty()) return;
  idle_.notify_all();
  out.swap(whenIdle_);
}

}  // namespace orvik::shell
