#include "host/downloads_port.hpp"

#include <functional>
#include <string>

#include "bridge/dispatch.hpp"
#include "bridge/game_files_command.hpp"
#include "logs/launcher_log.hpp"
#include "platform/external.hpp"
#include "platform/files.hpp"

namespace korva::host {
namespace {

bridge::CommandResult open_folder(const app::AppHandle& app,
                                  const std::expected<std::filesystem::path, std::string>& folder) {
  if (!folder) return std::unexpected(folder.error());
  if (!platform::is_directory(*folder)) {
    return std::unexpected("Folder " + platform::display_path(*folder) + " does not exist yet");
  }
  if (auto opened = platform::open_folder(*folder); !opened) {
    logs::append_launcher_log(app, "open folder failed: " + opened.error());
    return std::unexpected("Could not open " + platform::display_path(*folder) + ": " + opened.error());
  }
  return nlohmann::json(nullptr);
}

}  // namespace

bool route_downloads_call(const app::AppHandle& app, std::string_view name, bridge::Completion& done) {
  if (name == kDownloadsPause) {
    done(bridge::pause_download());
  } else if (name == kDownloadsCancel) {
    done(bridge::cancel_download(app));
  } else if (name == kDownloadsVerify) {
    bridge::run_on_worker(
        app.executor(), std::string(name), [app] { return bridge::verify_game_files(app); }, std::move(done));
  } else if (name == kDownloadsRepair) {
    bridge::run_on_worker(
        app.executor(), std::string(name), [app] { return bridge::mark_game_for_repair(app); }, std::move(done));
  } else if (name == kFoldersOpenLogs) {
    done(open_folder(app, logs::launcher_log_dir(app)));
  } else if (name == kFoldersOpenGame) {
    done(open_folder(app, bridge::game_folder(app)));
  } else {
    return false;
  }
  return true;
}

}  // namespace korva::host
