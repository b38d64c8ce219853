#pragma once
// The launcher log and the game output files, all in the launcher's log directory.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "platform/files.hpp"

namespace korva::logs {

inline constexpr std::string_view kLauncherLogName = "korva-launcher.log";

// The log directory, created with every missing ancestor on each call; or the error text.
std::expected<std::filesystem::path, std::string> launcher_log_dir(const app::AppHandle& app);

// Appends one timestamped line to "korva-launcher.log"; every failure is swallowed.
void append_launcher_log(const app::AppHandle& app, std::string_view message);

// Opens a game output file in the log directory for appending, to hand to a child process.
std::expected<platform::File, std::string> open_game_log(const app::AppHandle& app, std::string_view file_name);

// The full path of the launcher log for display; the file itself is not touched.
std::expected<std::string, std::string> launcher_log_path(const app::AppHandle& app);

}  // namespace korva::logs
