/*
 * Replaces an installed game directory with a staged one by renames, and undoes a replacement that
 * was cut short. The old game waits under a sibling name that both the swap and the recovery
 * derive from the game directory alone, so nothing has to be recorded between processes. The
 * launch-time recovery takes the installer lock before it calls the plain restore, which takes
 * none itself.
 */
#include "install/swap.hpp"

#include "game/location.hpp"
#include "logs/launcher_log.hpp"
#include "platform/file_io.hpp"
#include "platform/file_lock.hpp"
#include "platform/files.hpp"
#include "platform/utf8.hpp"

namespace korva::install {
namespace fs = std::filesystem;

fs::path previous_game_path(const fs::path& game_dir) {
  // A trailing slash leaves the path without a filename, so the slash is dropped first:
  // "/games/korva/" and "/games/korva" both give "/games/.korva.korva-previous".
  const fs::path dir = game_dir.has_filename() ? game_dir : game_dir.parent_path();
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "." + std::string.
  std::string name = ".";
  name += platform::path_to_utf8(dir.filename());
  name += ".korva-previous";
  return dir.parent_path() / platform::path_from_utf8(name);
}

fs::path installer_lock_path(const fs::path& launcher_data_dir) { return launcher_data_dir / "installer.lock"; }

std::expected<void, std::string> swap_into_place(const app::AppHandle& app, const fs::path& staging,
                                                 const fs::path& game_dir) {
  const bool had_game = platform::entry_kind(game_dir) != platform::EntryKind::missing;
  const fs::path aside = previous_game_path(game_dir);
  if (had_game) {
    // A leftover tree must go first, because the rename replaces a directory only when it is
    // empty.
    if (auto cleared = platform::remove_all(aside); !cleared) return cleared;
    if (auto moved = platform::rename_path(game_dir, aside); !moved) return moved;
  }
  if (auto renamed = platform::rename_path(staging, game_dir); !renamed) {
    // Puts the old game back; the caller still gets the error of the rename that failed first.
    if (had_game) static_cast<void>(platform::rename_path(aside, game_dir));
    return renamed;
  }
  if (had_game) {
    // The new game already stands, so a failed delete is only logged. The next swap over an
    // existing game clears the leftover.
    if (auto removed = platform::remove_all(aside); !removed) {
      logs::append_launcher_log(
          app, "could not delete the previous game at " + platform::display_path(aside) + ": " + removed.error());
    }
  }
  return {};
}

void restore_previous_game(const app::AppHandle& app, const fs::path& game_dir) {
  const fs::path aside = previous_game_path(game_dir);
  // Any entry here, even a link, stops the restore, so a leftover old game never displaces a newer
  // one.
  if (platform::entry_kind(game_dir) != platform::EntryKind::missing) return;
  if (platform::entry_kind(aside) != platform::EntryKind::directory) return;
  if (auto moved = platform::rename_path(aside, game_dir); !moved) {
    logs::append_launcher_log(
        app, "could not restore the previous game from " + platform::display_path(aside) + ": " + moved.error());
    return;
  }
  logs::append_launcher_log(app, "restored the previous game from " + platform::display_path(aside) + " to " +
                                     platform::display_path(game_dir));
}

void restore_previous_game_unless_installing(const app::AppHandle& app) {
  auto data_dir = app.launcher_data_dir();
  auto game_dir = game::resolve_game_dir(app);
  if (!data_dir || !game_dir) return;
  // Cheap when there is nothing to restore; the lock is only tried when there is.
  if (platform::entry_kind(*game_dir) != platform::EntryKind::missing ||
      platform::entry_kind(previous_game_path(*game_dir)) != platform::EntryKind::directory) {
    return;
  }
  // The lock stays held until this function returns, so it covers the restore, which checks both
  // paths again because an install may have finished since the check above.
  auto idle = platform::ExclusiveFileLock::try_acquire(installer_lock_path(*data_dir));
  if (!idle || !*idle) return;  // an install is between its renames right now, or the lock is unreachable
  restore_previous_game(app, *game_dir);
}

}  // namespace korva::install
