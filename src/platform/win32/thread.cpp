/*
 * Runs a function on a new thread with a chosen stack size and blocks until it has ended.
 */
#include <windows.h>
#include <process.h>

#include <cerrno>
#include <memory>

#include "platform/os_error.hpp"
#include "platform/thread.hpp"

namespace korva::platform {
namespace {

// Takes ownership of the function object and frees it when the thread's work is done.
unsigned __stdcall trampoline(void* raw) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  (*body)();
  return 0;
}

}  // namespace

std::expected<void, std::string> run_on_sized_thread(std::size_t stack_bytes, std::function<void()> body) {
  // The size is passed on as an unsigned int, so a larger value would be cut down silently.
  if (stack_bytes > UINT_MAX) return std::unexpected(os_error_text(ERROR_INVALID_PARAMETER));
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  // _beginthreadex, not CreateThread, so the C runtime sets the thread up; the size is a reservation.
  const std::uintptr_t started = ::_beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), trampoline, owned.get(),
                                                  STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (started == 0) return std::unexpected(last_os_error_text());
  // Given up only after a successful start; on failure the unique_ptr still frees it. The thread
  // may already have deleted the object, so it must not be touched here.
  owned.release();
  const auto thread = reinterpret_cast<HANDLE>(started);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return {};
}

}  // namespace korva::platform
