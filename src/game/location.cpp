#include "game/location.hpp"

#include "platform/env.hpp"
#include "platform/files.hpp"

namespace korva::game {
namespace fs = std::filesystem;

std::expected<fs::path, std::string> resolve_game_dir(const bridge::AppHandle& app) {
  if (auto dir = platform::env_var("KORVA_GAME_DIR")) return fs::path(*dir);
  auto data_dir = app.launcher_data_dir();
  if (!data_dir) return std::unexpected(std::string("unknown path"));
  return *data_dir / "game";
}

fs::path resolve_game_executable(const bridge::AppHandle& app) {
  if (auto executable = platform::env_var("KORVA_GAME_EXECUTABLE")) return fs::path(*executable);
  if (auto dir = resolve_game_dir(app)) {
    auto installed = *dir / kGameExecutableName;
    if (platform::path_exists(installed)) return installed;
  }
  return dev_build_executable(launcher_source_dir());
}

fs::path dev_build_executable(const fs::path& launcher_source_dir) {
  // The third ancestor is the repository root; with fewer ancestors the current directory stands in.
  fs::path root = launcher_source_dir;
  for (int level = 0; level < 3; ++level) {
    if (!root.has_relative_path() && root.has_root_path()) {
      root = ".";
      break;
    }
    if (root.empty()) {
      root = ".";
      break;
    }
    root = root.parent_path();
  }
  return root / "Korva" / "Builds" / "Dev" / kGameExecutableName;
}

fs::path launcher_source_dir() { return fs::path(KORVA_LAUNCHER_SOURCE_DIR); }

std::expected<void, std::string> require_game_executable(const fs::path& path) {
  if (platform::path_exists(path)) return {};
  return std::unexpected("Korva game executable not found at " + platform::display_path(path) +
                         ". Build the Unity client or set KORVA_GAME_EXECUTABLE.");
}

fs::path working_directory_of(const fs::path& executable) {
  fs::path parent = executable.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

}  // namespace korva::game
