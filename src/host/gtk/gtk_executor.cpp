#include "host/gtk/gtk_executor.hpp"

#include <memory>

#include "logs/panic.hpp"

namespace korva::host {
namespace {

using Task = std::function<void()>;

void run_task(gpointer data, gpointer /*pool_data*/) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  (*task)();
}

gboolean run_ui_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

GtkExecutor::GtkExecutor() {
  GError* error = nullptr;
  // A handful of workers is plenty: installs serialise on their own lock.
  pool_ = g_thread_pool_new(run_task, nullptr, 4, FALSE, &error);
  if (pool_ == nullptr) {
    const std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    panic("unable to create the worker pool: " + text);
  }
}

GtkExecutor::~GtkExecutor() {
  if (pool_ != nullptr) g_thread_pool_free(pool_, FALSE, TRUE);
}

void GtkExecutor::run_blocking(std::function<void()> work) {
  auto task = std::make_unique<Task>(std::move(work));
  GError* error = nullptr;
  if (g_thread_pool_push(pool_, task.get(), &error)) {
    task.release();
    return;
  }
  g_clear_error(&error);
  // No worker could be started: run it here rather than lose the caller's answer.
  (*task)();
}

void GtkExecutor::post_to_ui(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_ui_task, new Task(std::move(task)), delete_task);
}

}  // namespace korva::host
