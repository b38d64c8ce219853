#include "platform/windows_command_line.hpp"

namespace korva::platform {

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // 2n+1 backslashes and a quote read back as n backslashes and a literal quote.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');  // backslashes before anything else are literal
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  // Doubled before the closing quote, so they stay backslashes and the quote still closes.
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

std::optional<std::string> windows_command_line(std::string_view program, const std::vector<std::string>& arguments) {
  if (program.find_first_of(std::string_view("\"\0", 2)) != std::string_view::npos) return std::nullopt;
  std::string line = "\"";
  line.append(program);
  line.push_back('"');
  for (const auto& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return std::nullopt;
    line.push_back(' ');
    line += quote_windows_argument(argument);
  }
  return line;
}

}  // namespace korva::platform
