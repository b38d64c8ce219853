#pragma once
// Where the game lives: the game directory and the executable the launches start.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace korva::game {

inline constexpr std::string_view kGameExecutableName = "Korva.exe";

// KORVA_GAME_DIR when present, else the launcher data folder joined with "game".
std::expected<std::filesystem::path, std::string> resolve_game_dir(const app::AppHandle& app);

// KORVA_GAME_EXECUTABLE, else an installed game, else the development build; never fails.
std::filesystem::path resolve_game_executable(const app::AppHandle& app);

// The development build of the game client found from the given native project directory.
std::filesystem::path dev_build_executable(const std::filesystem::path& launcher_source_dir);

// The native project directory fixed by the build.
std::filesystem::path launcher_source_dir();

// Succeeds when something exists at the path; otherwise the not-found message.
std::expected<void, std::string> require_game_executable(const std::filesystem::path& path);

// Beside the game directory, where an install keeps the old game while the new one moves in.
std::filesystem::path previous_game_path(const std::filesystem::path& game_dir);

// The file every install holds locked, in this process and in any other launcher process.
std::filesystem::path installer_lock_path(const std::filesystem::path& launcher_data_dir);

// A kill between the swap's two renames leaves no game directory and the old game aside: this
// moves it back (and logs that). The caller must hold the installer lock.
void restore_previous_game(const app::AppHandle& app, const std::filesystem::path& game_dir);

// The same for a launch, which never waits for an install: skipped while any install runs.
void restore_previous_game_unless_installing(const app::AppHandle& app);

// The directory holding the executable; "." when the path has none.
std::filesystem::path working_directory_of(const std::filesystem::path& executable);

}  // namespace korva::game
