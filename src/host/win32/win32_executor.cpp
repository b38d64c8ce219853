/*
 * Hands work to the Win32 thread pool and brings answers back to the thread that made the
 * executor. post_to_ui fills a queue under a mutex and posts a wake message to a hidden window;
 * that thread's loop delivers it to executor_window_proc, which has drain run the queue in order.
 */
#include "host/win32/win32_executor.hpp"

#include <memory>

#include "logs/panic.hpp"

namespace korva::host::win32 {
namespace {

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr const wchar_t* kExecutorWindowClass = L"KorvaLauncherExecutor";

using Task = std::function<void()>;

LRESULT CALLBACK executor_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kWakeMessage) {
    auto* executor = reinterpret_cast<Win32Executor*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // The slot stays zero until the constructor stores the pointer, after the window exists.
    if (executor != nullptr) executor->drain();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void CALLBACK run_pool_task(PTP_CALLBACK_INSTANCE /*instance*/, void* context) {
  std::unique_ptr<Task> task(static_cast<Task*>(context));
  (*task)();
}

}  // namespace

Win32Executor::Win32Executor() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = executor_window_proc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = kExecutorWindowClass;
  ::RegisterClassExW(&window_class);  // a second executor finds the class registered already
  window_ = ::CreateWindowExW(0, kExecutorWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr) panic("unable to create the UI thread's message window");
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Executor::~Win32Executor() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

void Win32Executor::run_blocking(std::function<void()> work) {
  auto task = std::make_unique<Task>(std::move(work));
  if (::TrySubmitThreadpoolCallback(run_pool_task, task.get(), nullptr) != FALSE) {
    // The pool owns the task now and may already have freed it; release only forgets the pointer.
    task.release();
    return;
  }
  // No worker could be had: run it here rather than lose the caller's answer.
  (*task)();
}

void Win32Executor::post_to_ui(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  // One wake-up per batch; the message stays queued until the loop runs.
  if (wake) ::PostMessageW(window_, kWakeMessage, 0, 0);
}

void Win32Executor::drain() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
    // Cleared under the lock that empties the queue, so a task posted from here on sends its own
    // wake-up.
    wake_pending_ = false;
  }
  // Run without the lock, because a task may call post_to_ui, which locks the same mutex.
  for (auto& task : batch) task();
}

}  // namespace korva::host::win32
