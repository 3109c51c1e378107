#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "service/cancellations.hpp"

namespace orvik {
namespace {

// A cancel and the commit of the work it cancels exclude each other: one that came first keeps the
// commit from running, and one that arrives while the commit runs waits for it to end.
TEST(Cancellations, ACancelAndTheCommitExcludeEachOther) {
  Cancellations work;
  {
    const auto first = work.Begin("first", {});
    work.Cancel("first");
    EXPECT_FALSE(first.Commit([] { ADD_FAILURE() << "committed after its cancel"; }));
  }
  const auto second = work.Begin("second", {});
  std::atomic<bool> committed{false};
  std::thread cancel;
  EXPECT_TRUE(second.Commit([&] {
    cancel = std::thread([&] {
      work.Cancel("second");
      EXPECT_TRUE(committed) << "the cancel came back before the commit had ended";
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for the cancel to overtake
    committed = true;
  }));
  cancel.join();
  EXPECT_TRUE(second.Cancelled()) << "once the commit ended";
}

}  // namespace
}  // namespace orvik
