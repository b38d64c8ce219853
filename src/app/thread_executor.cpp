/*
 * Gives each long task its own thread at once, and queues UI tasks under the same mutex until
 * run_until takes them in posting order.
 */
#include "app/thread_executor.hpp"

namespace korva::app {

ThreadExecutor::~ThreadExecutor() {
  // Joining here keeps a worker from outliving the queue it posts to.
  std::vector<std::jthread> workers;
  {
    // Only the swap is locked: a worker being joined may still call post_to_ui, which needs this
    // mutex.
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  workers.clear();
}

void ThreadExecutor::run_blocking(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  workers_.emplace_back(std::move(work));
}

void ThreadExecutor::post_to_ui(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ui_tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void ThreadExecutor::run_until(const std::function<bool()>& finished) {
  while (!finished()) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !ui_tasks_.empty(); });
      task = std::move(ui_tasks_.front());
      ui_tasks_.pop_front();
    }
    // Runs unlocked, so a task may itself post more.
    task();
  }
}

}  // namespace korva::app
