/*
 * Turns an install request into a deferred command body. The manifest is decoded and the request
 * logged right away, so a malformed manifest fails before any body exists; the returned body later
 * runs the installer.
 */
#include "bridge/install_command.hpp"

#include "install/installer.hpp"
#include "install/manifest.hpp"
#include "logs/launcher_log.hpp"

namespace korva::bridge {

std::expected<CommandBody, std::string> prepare_install_game_update(const app::AppHandle& app,
                                                                    const nlohmann::json& value) {
  auto manifest = install::decode_release_manifest(value);
  if (!manifest) return std::unexpected(manifest.error());
  logs::append_launcher_log(app, "install_game_update requested gameVersion=" + manifest->game_version);
  return [app, manifest = std::move(*manifest)]() -> CommandResult {
    install::InstallOptions options;
    if (app.has_event_sink()) {
      // The captured app is the copy held by the enclosing body, so the reference stays valid
      // while install_game runs.
      options.progress = [&app](const install::InstallProgress& progress) {
        app.emit(kInstallProgressEvent, to_json(progress));
      };
    }
    auto installed = install::install_game(app, manifest, options);
    if (!installed) return std::unexpected(installed.error());
    return to_json(*installed);
  };
}

}  // namespace korva::bridge
