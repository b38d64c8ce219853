#pragma once
// A short-lived thread with a chosen stack size, run to completion.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace korva::platform {

// Runs body on a new thread with the given stack size and waits for it; the error is the OS text
// when the thread cannot be created. The body must not let exceptions escape.
std::expected<void, std::string> run_on_sized_thread(std::size_t stack_bytes, std::function<void()> body);

}  // namespace korva::platform
