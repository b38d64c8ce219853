/*
 * Raises panics as exceptions and reports each one before the throw, to standard error or, once
 * the reporter is installed, to the start-up log. A panic on the main thread is caught by
 * run_main_guarded and becomes its return value. One that escapes another thread reaches
 * on_terminate, which ends the process with the same status, provided install has run.
 */
#include "logs/panic.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "logs/startup_log.hpp"

namespace korva {
namespace {

std::atomic<bool> reporter_installed{false};

void default_hook(const PanicInfo& info) {
  // Drops the seven characters of "panic: ", so "panic: panicked at a.cpp:3:5" prints as "thread
  // panicked at a.cpp:3:5".
  const std::string text = "thread " + format_panic_message(info).substr(7) + "\n";
  std::fputs(text.c_str(), stderr);
}

void dispatch_hook(const PanicInfo& info) {
  if (reporter_installed.load()) {
    PanicReporter::report(info);
  } else {
    default_hook(info);
  }
}

[[noreturn]] void raise(PanicInfo info) {
  dispatch_hook(info);
  throw PanicUnwind{std::move(info)};
}

PanicInfo info_at(const std::source_location& where, std::optional<std::string> payload) {
  return PanicInfo{where.file_name(), where.line(), where.column(), std::move(payload)};
}

[[noreturn]] void on_terminate() {
  // A panic escaping its thread was reported when raised; anything else is reported here.
  if (const auto current = std::current_exception()) {
    // An exception_ptr does not reveal its type, so it is rethrown to let the handlers sort it.
    try {
      std::rethrow_exception(current);
    } catch (const PanicUnwind&) {
    } catch (const std::exception& error) {
      dispatch_hook(PanicInfo{"<unknown>", 0, 0, std::string("uncaught exception: ") + error.what()});
    } catch (...) {
      dispatch_hook(PanicInfo{"<unknown>", 0, 0, std::string("uncaught exception")});
    }
  } else {
    dispatch_hook(PanicInfo{"<unknown>", 0, 0, std::string("terminate called")});
  }
  // A terminate handler must not return; _Exit also skips static destructors and atexit handlers.
  std::_Exit(kPanicExitStatus);
}

}  // namespace

std::string format_panic_message(const PanicInfo& info) {
  std::string text =
      "panic: panicked at " + info.file + ":" + std::to_string(info.line) + ":" + std::to_string(info.column);
  if (info.payload) text += ":\n" + *info.payload;
  return text;
}

// The default argument is evaluated at the call site, so the location is the caller's.
void panic(std::string_view payload, std::source_location where) { raise(info_at(where, std::string(payload))); }

void panic_without_payload(std::source_location where) { raise(info_at(where, std::nullopt)); }

void check(bool condition, std::string_view what, std::source_location where) {
  if (!condition) raise(info_at(where, "assertion failed: " + std::string(what)));
}

void PanicReporter::install() {
  reporter_installed.store(true);
  std::set_terminate(on_terminate);
}

void PanicReporter::report(const PanicInfo& info) { logs::append_startup_log(format_panic_message(info)); }

int run_main_guarded(const std::function<int()>& body) {
  try {
    // Exceptions other than a panic pass through to the terminate handler.
    return body();
  } catch (const PanicUnwind&) {
    return kPanicExitStatus;
  }
}

}  // namespace korva
