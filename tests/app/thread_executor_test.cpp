/*
 * Checks the executor's two promises with real threads: callbacks posted by workers run on the
 * thread that calls run_until, and destroying the executor waits for its workers. The first test
 * counts callbacks in plain variables, which is sound because one thread touches them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/thread_executor.hpp"

namespace korva::app {
namespace {

TEST(ThreadExecutorTest, WorkersPostingAtOnceReachTheUiThreadEachOnce) {
  constexpr int kWorkers = 16;
  constexpr int kPostsEach = 50;
  ThreadExecutor executor;
  std::vector<int> seen(kWorkers, 0);  // touched only on the UI thread
  int answered = 0;
  const auto ui_thread = std::this_thread::get_id();
  bool elsewhere = false;
  for (int worker = 0; worker < kWorkers; ++worker) {
    // The executor and the counters are captured by reference, so they must stay alive until the
    // callbacks have run; the post and the callback both copy worker and ui_thread.
    executor.run_blocking([&executor, &seen, &answered, &elsewhere, ui_thread, worker] {
      for (int post = 0; post < kPostsEach; ++post) {
        executor.post_to_ui([&seen, &answered, &elsewhere, ui_thread, worker] {
          elsewhere = elsewhere || std::this_thread::get_id() != ui_thread;
          ++seen[static_cast<std::size_t>(worker)];
          ++answered;
        });
      }
    });
  }
  // Runs posted callbacks here until all 16 * 50 = 800 have been counted.
  executor.run_until([&answered] { return answered == kWorkers * kPostsEach; });
  EXPECT_FALSE(elsewhere);
  for (const int count : seen) EXPECT_EQ(count, kPostsEach);
}

TEST(ThreadExecutorTest, DestructionWaitsForWorkersStillRunning) {
  // Declared outside the block so it outlives the executor, and atomic because four workers
  // increment it.
  std::atomic<int> finished = 0;
  {
    ThreadExecutor executor;
    for (int worker = 0; worker < 4; ++worker) {
      executor.run_blocking([&executor, &finished] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        executor.post_to_ui([] {});  // never drained: posting must still be safe while it winds down
        ++finished;
      });
    }
  }
  EXPECT_EQ(finished.load(), 4);
}

}  // namespace
}  // namespace korva::app
