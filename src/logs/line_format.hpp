#pragma once
// The one line layout shared by the start-up log and the launcher log.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace korva::logs {

// Whole milliseconds since the Unix epoch; 0 for a clock reading before the epoch.
std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point now);

// "[" + millis + "] " + message + "\n"; the message is written unchanged.
std::string format_log_line(std::uint64_t millis, std::string_view message);

// The line stamped with the system clock's current time.
std::string format_log_line_now(std::string_view message);

}  // namespace korva::logs
