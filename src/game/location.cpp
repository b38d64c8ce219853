/*
 * Decides which game executable a launch uses, with environment variables taking precedence over
 * the launcher's data folder and the development build as the last resort. Resolving doesn't
 * promise that the file exists, so launches pass the result to require_game_executable before
 * using it.
 */
#include "game/location.hpp"

#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/utf8.hpp"

namespace korva::game {
namespace fs = std::filesystem;

std::expected<fs::path, std::string> resolve_game_dir(const app::AppHandle& app) {
  if (auto dir = platform::env_var("KORVA_GAME_DIR")) return platform::path_from_utf8(*dir);
  auto data_dir = app.launcher_data_dir();
  if (!data_dir) return std::unexpected(std::string("unknown path"));
  return *data_dir / "game";
}

fs::path resolve_game_executable(const app::AppHandle& app) {
  // The override is returned without an existence check, so a wrong value shows up as the
  // not-found message instead of silently starting another build.
  if (auto executable = platform::env_var("KORVA_GAME_EXECUTABLE")) return platform::path_from_utf8(*executable);
  // An unresolved game directory is not an error here; it falls through to the development build,
  // as does a directory without the executable.
  if (auto dir = resolve_game_dir(app)) {
    auto installed = *dir / kGameExecutableName;
    if (platform::path_exists(installed)) return installed;
  }
  return dev_build_executable(repository_root());
}

fs::path dev_build_executable(const fs::path& repository_root) {
  const fs::path root = repository_root.empty() ? fs::path(".") : repository_root;
  return root / "Korva" / "Builds" / "Dev" / kGameExecutableName;
}

fs::path repository_root() { return platform::path_from_utf8(KORVA_REPOSITORY_ROOT); }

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
