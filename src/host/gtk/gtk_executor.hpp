#pragma once
// Long work on GLib's thread pool; answers back through the GTK main loop.
#include <glib.h>

#include "app/app.hpp"

namespace korva::host {

class GtkExecutor final : public app::Executor {
 public:
  GtkExecutor();
  GtkExecutor(const GtkExecutor&) = delete;
  GtkExecutor& operator=(const GtkExecutor&) = delete;
  ~GtkExecutor() override;

  void run_blocking(std::function<void()> work) override;
  // Always queued, never run inline, so a completion never re-enters its caller.
  void post_to_ui(std::function<void()> task) override;

 private:
  GThreadPool* pool_ = nullptr;
};

}  // namespace korva::host
