#include "game/location.hpp"

#include "logs/launcher_log.hpp"
#include "platform/env.hpp"
#include "platform/file_io.hpp"
#include "platform/file_lock.hpp"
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
  if (auto executable = platform::env_var("KORVA_GAME_EXECUTABLE")) return platform::path_from_utf8(*executable);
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

fs::path launcher_source_dir() { return platform::path_from_utf8(KORVA_LAUNCHER_SOURCE_DIR); }

std::expected<void, std::string> require_game_executable(const fs::path& path) {
  if (platform::path_exists(path)) return {};
  return std::unexpected("Korva game executable not found at " + platform::display_path(path) +
                         ". Build the Unity client or set KORVA_GAME_EXECUTABLE.");
}

fs::path previous_game_path(const fs::path& game_dir) {
  const fs::path dir = game_dir.has_filename() ? game_dir : game_dir.parent_path();
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "." + std::string.
  std::string name = ".";
  name += platform::path_to_utf8(dir.filename());
  name += ".korva-previous";
  return dir.parent_path() / platform::path_from_utf8(name);
}

fs::path installer_lock_path(const fs::path& launcher_data_dir) { return launcher_data_dir / "installer.lock"; }

void restore_previous_game(const app::AppHandle& app, const fs::path& game_dir) {
  const fs::path aside = previous_game_path(game_dir);
  if (platform::entry_kind(game_dir) != platform::EntryKind::missing) return;
  if (platform::entry_kind(aside) != platform::EntryKind::directory) return;
  if (auto moved = platform::rename_path(aside, game_dir); !moved) {
    logs::append_launcher_log(app, "could not restore the previous game from " + platform::display_path(aside) +
                                       ": " + moved.error());
    return;
  }
  logs::append_launcher_log(app, "restored the previous game from " + platform::display_path(aside) + " to " +
                                     platform::display_path(game_dir));
}

void restore_previous_game_unless_installing(const app::AppHandle& app) {
  auto data_dir = app.launcher_data_dir();
  auto game_dir = resolve_game_dir(app);
  if (!data_dir || !game_dir) return;
  // Cheap when there is nothing to restore; the lock is only tried when there is.
  if (platform::entry_kind(*game_dir) != platform::EntryKind::missing ||
      platform::entry_kind(previous_game_path(*game_dir)) != platform::EntryKind::directory) {
    return;
  }
  auto idle = platform::ExclusiveFileLock::try_acquire(installer_lock_path(*data_dir));
  if (!idle || !*idle) return;  // an install is between its renames right now, or the lock is unreachable
  restore_previous_game(app, *game_dir);
}

fs::path working_directory_of(const fs::path& executable) {
  fs::path parent = executable.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

}  // namespace korva::game
