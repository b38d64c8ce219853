#pragma once
// The rows of the game's download and files: pausing or canceling the running download, checking the
// installed game's files against their record, and marking the game for a reinstall.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/commands.hpp"

namespace korva::bridge {

// Re-hashes the game's files with "verify:progress" announcements; answers
// {"recorded", "files", "missing", "changed", "extra"}.
CommandResult verify_game_files(const app::AppHandle& app);

// Drops the marker and the record, so the next install_game_update reinstalls the version; answers null.
CommandResult mark_game_for_repair(const app::AppHandle& app);

// Asks the running install to stop at its next read: a pause keeps the partial download, a cancel
// removes it; the pending install_game_update fails with code paused or canceled. Without a running
// install a pause does nothing and a cancel removes the partial downloads a pause kept. Both answer
// null at once.
CommandResult pause_download();
CommandResult cancel_download(const app::AppHandle& app);

// Where the game is (or will be) installed.
std::expected<std::filesystem::path, std::string> game_folder(const app::AppHandle& app);

}  // namespace korva::bridge
