/*
 * Runs a function on a new thread with a chosen stack size and waits for it to end. Because the
 * caller blocks until then, the body may refer to the caller's local variables.
 */
#include <pthread.h>

#include <memory>

#include "platform/os_error.hpp"
#include "platform/thread.hpp"

namespace korva::platform {
namespace {

void* trampoline(void* raw) {
  // Takes ownership, so the function object is destroyed on the new thread.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  (*body)();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_sized_thread(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  if (const int error = ::pthread_attr_init(&attributes); error != 0) {
    return std::unexpected(os_error_text(error));
  }
  if (const int error = ::pthread_attr_setstacksize(&attributes, stack_bytes); error != 0) {
    ::pthread_attr_destroy(&attributes);
    return std::unexpected(os_error_text(error));
  }
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_t thread{};
  const int error = ::pthread_create(&thread, &attributes, trampoline, owned.get());
  ::pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(os_error_text(error));
  // After a successful start the thread owns the body, so the claim is dropped here without
  // deleting. If creation failed, owned still frees it.
  owned.release();
  ::pthread_join(thread, nullptr);
  return {};
}

}  // namespace korva::platform
