#pragma once
// Building a Windows command line from an argument vector. Windows hands a child one string; the
// child's start-up code (CommandLineToArgvW and the C runtime) splits it again, so each element is
// quoted by the rules that split reverses. Portable text work, so it is tested on every platform.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::platform {

// One argument as the splitter reads it back exactly: left bare when it has no space, tab,
// line break or quote and is not empty; otherwise in quotes, with every quote escaped and the
// backslashes before a quote (or before the closing quote) doubled.
std::string quote_windows_argument(std::string_view argument);

// The program in quotes (the splitter reads the program name without backslash escapes, and a
// Windows file name cannot hold a quote) followed by each quoted argument, separated by spaces.
// nullopt when the program holds a quote or any element holds a NUL, which no command line can carry.
std::optional<std::string> windows_command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace korva::platform
