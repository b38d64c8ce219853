/*
 * Builds the single-line text that both logs append, stamped in milliseconds.
 */
#include "logs/line_format.hpp"

namespace korva::logs {

std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  // Checked before the cast, since -1 would turn into 18446744073709551615.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::string format_log_line(std::uint64_t millis, std::string_view message) {
  std::string line;
  // 24 covers the longest frame: two brackets, a space, a newline and 20 digits.
  line.reserve(message.size() + 24);
  line += '[';
  line += std::to_string(millis);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

std::string format_log_line_now(std::string_view message) {
  return format_log_line(millis_since_epoch(std::chrono::system_clock::now()), message);
}

}  // namespace korva::logs
