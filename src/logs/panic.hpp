#pragma once
// Panics: unrecoverable internal faults. A panic is reported by the process-wide hook, then
// unwinds its thread as a PanicUnwind; on the main thread it ends the process with status 101.
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace korva {

inline constexpr int kPanicExitStatus = 101;

struct PanicInfo {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::optional<std::string> payload;  // none when the fault carries no text
};

// Thrown by panic(); deliberately not a std::exception so generic handlers cannot swallow it.
struct PanicUnwind {
  PanicInfo info;
};

// "panic: panicked at FILE:LINE:COLUMN" plus ":\n" + payload when there is one.
std::string format_panic_message(const PanicInfo& info);

[[noreturn]] void panic(std::string_view payload, std::source_location where = std::source_location::current());
[[noreturn]] void panic_without_payload(std::source_location where = std::source_location::current());

// An internal check: panics with "assertion failed: " + what when the condition is false.
void check(bool condition, std::string_view what, std::source_location where = std::source_location::current());

// The process-wide panic hook that writes every panic into the start-up log.
class PanicReporter {
 public:
  // Replaces the default hook (which prints to standard error) and routes uncaught exceptions
  // (std::terminate) through the hook too; call once, early in main.
  static void install();
  static void report(const PanicInfo& info);
};

// Runs body; a panic escaping it ends the process with status 101 (the main-thread rule).
int run_main_guarded(const std::function<int()>& body);

}  // namespace korva
