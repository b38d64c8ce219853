#include "bridge/game_files_command.hpp"

#include "game/location.hpp"
#include "install/control.hpp"
#include "install/game_files.hpp"
#include "install/partial_download.hpp"
#include "install/swap.hpp"
#include "platform/file_lock.hpp"
#include "platform/files.hpp"

namespace korva::bridge {

CommandResult verify_game_files(const app::AppHandle& app) {
  install::VerifyListener listener;
  if (app.has_event_sink()) {
    listener = [&app](const install::VerifyProgress& progress) {
      app.emit(install::kVerifyProgressEvent, install::to_json(progress));
    };
  }
  auto report = install::verify_game_files(app, listener);
  if (!report) return std::unexpected(report.error());
  return install::to_json(*report);
}

CommandResult mark_game_for_repair(const app::AppHandle& app) {
  if (auto forgotten = install::forget_installed_version(app); !forgotten) return std::unexpected(forgotten.error());
  return nlohmann::json(nullptr);
}

CommandResult pause_download() {
  install::download_control().request_pause();
  return nlohmann::json(nullptr);
}

CommandResult cancel_download(const app::AppHandle& app) {
  if (install::download_control().request_cancel()) return nlohmann::json(nullptr);
  // No install runs here (the download is paused): the cancel removes what the pause kept, unless
  // another launcher process holds the installer lock, whose download it would pull away.
  auto data_dir = app.launcher_data_dir();
  if (!data_dir) return std::unexpected(std::string("unknown path"));
  // Nothing was ever kept (or the data folder does not exist yet): nothing to remove.
  if (!platform::is_directory(*data_dir / "partial-downloads")) return nlohmann::json(nullptr);
  auto lock = platform::ExclusiveFileLock::try_acquire(install::installer_lock_path(*data_dir));
  if (!lock) return std::unexpected(lock.error());
  if (!*lock) {
    return std::unexpected(
        std::string("Another Korva launcher is installing the game; pause or cancel the download there."));
  }
  if (auto removed = install::PartialDownload::discard_all(*data_dir); !removed)
    return std::unexpected(removed.error());
  return nlohmann::json(nullptr);
}

std::expected<std::filesystem::path, std::string> game_folder(const app::AppHandle& app) {
  return game::resolve_game_dir(app);
}

}  // namespace korva::bridge
