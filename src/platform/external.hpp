#pragma once
// Handing a web address to the system's browser.
#include <expected>
#include <string>

namespace korva::platform {

// Opens the address in the user's default browser (xdg-open on Linux, the shell on Windows),
// passed as one argument, never through a shell. The caller vets the address first.
std::expected<void, std::string> open_in_system_browser(const std::string& url);

}  // namespace korva::platform
