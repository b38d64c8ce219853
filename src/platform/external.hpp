#pragma once
// Handing a web address to the system's browser and a folder to the desktop's file manager.
#include <expected>
#include <filesystem>
#include <string>

namespace korva::platform {

// Opens the address in the user's default browser (xdg-open on Linux, the shell on Windows),
// passed as one argument, never through a shell. The caller vets the address first.
std::expected<void, std::string> open_in_system_browser(const std::string& url);

// Shows the folder in the desktop's file manager (gio open, else xdg-open, on Linux; the shell on
// Windows), the path passed as one argument, never through a shell. The folder must exist.
std::expected<void, std::string> open_folder(const std::filesystem::path& folder);

}  // namespace korva::platform
