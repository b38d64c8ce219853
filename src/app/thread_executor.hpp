#pragma once
// An executor for programs without a GUI loop (the CLI, tests): one thread per long task, and a
// queue of UI tasks that the owning thread drains.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app.hpp"

namespace korva::app {

class ThreadExecutor final : public Executor {
 public:
  ThreadExecutor() = default;
  ThreadExecutor(const ThreadExecutor&) = delete;
  ThreadExecutor& operator=(const ThreadExecutor&) = delete;
  ~ThreadExecutor() override;

  void run_blocking(std::function<void()> work) override;
  void post_to_ui(std::function<void()> task) override;

  // Runs posted UI tasks on the calling thread until the predicate holds.
  void run_until(const std::function<bool()>& finished);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> ui_tasks_;
  std::vector<std::jthread> workers_;
};

}  // namespace korva::app
