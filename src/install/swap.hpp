#pragma once
// The swap that puts a staged game in place of the old one, and its recovery after a kill.
#include <expected>
#include <filesystem>
#include <string>

#include "app/app.hpp"

namespace korva::install {

// Beside the game directory, where an install keeps the old game while the new one moves in.
std::filesystem::path previous_game_path(const std::filesystem::path& game_dir);

// The file every install holds locked, in this process and in any other launcher process.
std::filesystem::path installer_lock_path(const std::filesystem::path& launcher_data_dir);

// Puts the staged game in place of the old one; the old one is deleted only once the new one stands.
std::expected<void, std::string> swap_into_place(const app::AppHandle& app, const std::filesystem::path& staging,
                                                 const std::filesystem::path& game_dir);

// A kill between the swap's two renames leaves no game directory and the old game aside: this
// moves it back (and logs that). The caller must hold the installer lock.
void restore_previous_game(const app::AppHandle& app, const std::filesystem::path& game_dir);

// The same for a launch, which never waits for an install: skipped while any install runs.
void restore_previous_game_unless_installing(const app::AppHandle& app);

}  // namespace korva::install
