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

// The development build of the game client in the given repository: Korva/Builds/Dev/Korva.exe below
// it, below the current directory when the repository is not named.
std::filesystem::path dev_build_executable(const std::filesystem::path& repository_root);

// The repository fixed by the build, where the development build of the game client is made.
std::filesystem::path repository_root();

// Succeeds when something exists at the path; otherwise the not-found message.
std::expected<void, std::string> require_game_executable(const std::filesystem::path& path);

// The directory holding the executable; "." when the path has none.
std::filesystem::path working_directory_of(const std::filesystem::path& executable);

}  // namespace korva::game
