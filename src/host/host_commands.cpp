#include "host/host_commands.hpp"

#include <string>

#include "bridge/game_files_command.hpp"
#include "logs/launcher_log.hpp"
#include "platform/external.hpp"
#include "platform/files.hpp"

namespace korva::host {
namespace {

using bridge::CommandBody;
using bridge::CommandResult;
using util::ErrorCode;
using util::Failure;

CommandResult open_folder(const app::AppHandle& app, const std::expected<std::filesystem::path, std::string>& folder) {
  if (!folder) return std::unexpected(folder.error());
  if (!platform::is_directory(*folder)) {
    return std::unexpected(
        Failure(ErrorCode::not_found, "Folder " + platform::display_path(*folder) + " does not exist yet"));
  }
  if (auto opened = platform::open_folder(*folder); !opened) {
    logs::append_launcher_log(app, "open folder failed: " + opened.error());
    return std::unexpected("Could not open " + platform::display_path(*folder) + ": " + opened.error());
  }
  return nlohmann::json(nullptr);
}

}  // namespace

void bind_host_commands(bridge::CommandTable& table, UpdaterPort& updater, AttentionPort& attention) {
  table.bind(bridge::kUpdaterCheck, [&updater](const app::AppHandle&, const nlohmann::json&) {
    return std::expected<CommandBody, std::string>([&updater] { return updater.check(); });
  });
  table.bind(bridge::kUpdaterDownloadAndInstall, [&updater](const app::AppHandle&, const nlohmann::json&) {
    return std::expected<CommandBody, std::string>([&updater] { return updater.download_and_install(); });
  });
  table.bind(
      bridge::kAttentionRequest,
      [&attention](const app::AppHandle&, const nlohmann::json& args) -> std::expected<CommandBody, std::string> {
        auto alert = parse_attention_alert(args);
        if (!alert) return std::unexpected(alert.error());
        return [&attention, alert = std::move(*alert)] { return attention.request(alert); };
      });
  table.bind(bridge::kFoldersOpenLogs, [](const app::AppHandle& app, const nlohmann::json&) {
    return std::expected<CommandBody, std::string>([app] { return open_folder(app, logs::launcher_log_dir(app)); });
  });
  table.bind(bridge::kFoldersOpenGame, [](const app::AppHandle& app, const nlohmann::json&) {
    return std::expected<CommandBody, std::string>([app] { return open_folder(app, bridge::game_folder(app)); });
  });
}

}  // namespace korva::host
