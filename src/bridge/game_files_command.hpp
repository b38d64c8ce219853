#pragma once
// Beside the command table: pausing or canceling the running download, checking the installed game's
// files against its record, and marking it for a reinstall. The window reaches these through host capabilities,
// korva-bridge by name.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/commands.hpp"

namespace korva::bridge {

// korva-bridge's name for the check; not in the command table, which holds the page's commands only.
inline constexpr std::string_view kVerifyGameFiles = "verify_game_files";

// Re-hashes the game's files with "verify:progress" announcements; answers
// {"recorded", "files", "missing", "changed", "extra"}.
CommandResult verify_game_files(const app::AppHandle& app);

// Drops the marker and the record, so the next install_game_update reinstalls the version; answers null.
CommandResult mark_game_for_repair(const app::AppHandle& app);

// Asks the running install to stop at its next read: a pause keeps the partial download, a cancel
// removes it; the pending install_game_update answers "Download paused" or "Download canceled".
// Without a running install a pause does nothing and a cancel removes the partial downloads a pause
// kept. Both answer null at once.
CommandResult pause_download();
CommandResult cancel_download(const app::AppHandle& app);

// Where the game is (or will be) installed.
std::expected<std::filesystem::path, std::string> game_folder(const app::AppHandle& app);

}  // namespace korva::bridge
