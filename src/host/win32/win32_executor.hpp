#pragma once
// Long work on the Win32 thread pool; answers back through the UI thread's message loop.
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "app/app.hpp"

namespace korva::host::win32 {

class Win32Executor final : public app::Executor {
 public:
  // Made on the UI thread: its message-only window is what wakes that thread's loop.
  Win32Executor();
  Win32Executor(const Win32Executor&) = delete;
  Win32Executor& operator=(const Win32Executor&) = delete;
  ~Win32Executor() override;

  void run_blocking(std::function<void()> work) override;
  // Always queued, never run inline, so a completion never re-enters its caller. Tasks queued before
  // the loop runs wait for it.
  void post_to_ui(std::function<void()> task) override;

  // Runs what is queued; the message window calls it on the UI thread.
  void drain();

 private:
  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool wake_pending_ = false;
};

}  // namespace korva::host::win32
