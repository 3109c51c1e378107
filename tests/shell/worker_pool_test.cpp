/*
 * Checks the pool through its public calls: growth to the cap, the runner around each task,
 * closing with work still queued, and idle workers leaving. Long tasks spin on an atomic flag the
 * test sets, so it can look at the pool while they are known to be running. Tasks capture locals
 * declared after the pool, which are destroyed before it, so a test has to wait for its tasks
 * before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "shell/worker_pool.hpp"

namespace orvik::shell {
namespace {

using namespace std::chrono_literals;

TEST(ShellWorkerPool, ABusyPoolGrowsUpToItsCapThenQueues) {
  WorkerPool pool(3);
  std::latch allStarted(3);
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  // Four tasks against a cap of three: three hold every worker until `release`, so one stays
  // queued and `ran` stays 0.
  for (int i = 0; i < 4; ++i)
    pool.Submit([&] {
      allStarted.count_down();
      while (!release) std::this_thread::sleep_for(1ms);
      ++ran;
    });
  allStarted.wait();  // three at once: none waited for another
  EXPECT_EQ(pool.Workers(), 3u);
  EXPECT_EQ(ran, 0) << "the fourth waits for a free worker";
  release = true;
  EXPECT_TRUE(pool.WaitIdle(10s));
  EXPECT_EQ(ran, 4);
}

// The backend's runner is what a Mac drains its autorelease pool in: every task runs inside it, once.
thread_local bool insideRunner = false;
// Never reset, so the check for exactly 6 needs this runner to serve one test, run once per
// process.
std::atomic<int> runnerCalls{0};
void runner(const WorkerPool::Task& task) {
  ++runnerCalls;
  insideRunner = true;
  task();
  insideRunner = false;
}

TEST(ShellWorkerPool, EachTaskRunsInsideTheBackendsRunnerOnce) {
  WorkerPool pool(2, 30s, &runner);
  std::atomic<int> inside{0}, tasks{0};
  for (int i = 0; i < 6; ++i)
    pool.Submit([&] {
      ++tasks;
      if (insideRunner) ++inside;
    });
  EXPECT_TRUE(pool.WaitIdle(10s));
  EXPECT_EQ(tasks, 6);
  EXPECT_EQ(inside, 6);
  EXPECT_EQ(runnerCalls, 6);
}

TEST(ShellWorkerPool, ClosingDropsWhatHasNotBegunAndRefusesMore) {
  WorkerPool pool(1);
  std::latch started(1);
  std::atomic<bool> release{false};
  pool.Submit([&] {
    started.count_down();
    while (!release) std::this_thread::sleep_for(1ms);
  });
  started.wait();
  auto dropped = std::make_shared<int>(0);
  std::weak_ptr<int> alive = dropped;
  bool queuedRan = false;
  // After the reset below, the queued closure holds the last strong reference, so `alive` expires
  // when the pool destroys that closure.
  pool.Submit([&queuedRan, dropped] { queuedRan = true; });
  dropped.reset();
  bool idleCalled = false;
  pool.Close();
  EXPECT_TRUE(alive.expired()) << "the queued task was destroyed at once, unrun";
  EXPECT_FALSE(pool.Submit([] {}));
  pool.WhenIdle([&] { idleCalled = true; });
  EXPECT_FALSE(idleCalled) << "the running task is not done";
  release = true;
  EXPECT_TRUE(pool.WaitIdle(10s));
  EXPECT_FALSE(queuedRan);
}

TEST(ShellWorkerPool, IdleWorkersLeaveAndWhenIdleFollowsTheLastTask) {
  WorkerPool pool(4, 20ms);
  std::atomic<bool> idle{false};
  // Registered from inside a task, so the pool is busy at that moment.
  pool.Submit([&] { pool.WhenIdle([&] { idle = true; }); });
  EXPECT_TRUE(pool.WaitIdle(10s));
  while (!idle) std::this_thread::sleep_for(1ms);
  while (pool.Workers() > 0) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(pool.Submit([] {})) << "a new worker comes when needed";
  EXPECT_TRUE(pool.WaitIdle(10s));
}

}  // namespace
}  // namespace orvik::shell
