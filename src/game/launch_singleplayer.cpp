/*
 * Launches a single-player run as one process: finds the executable, normalizes the settings,
 * builds the arguments, spawns the game and announces its pid. Nothing is started until the
 * executable and the log directory are both known.
 */
#include "game/launch.hpp"
#include "game/location.hpp"
#include "game/spawn.hpp"
#include "logs/launcher_log.hpp"
#include "platform/files.hpp"
#include "util/text.hpp"

#include <nlohmann/json.hpp>

namespace korva::game {

std::expected<void, std::string> launch_singleplayer(const app::AppHandle& app, const SinglePlayerLaunchArgs& args) {
  auto log = [&app](const std::string& line) { logs::append_launcher_log(app, line); };
  log("launch_singleplayer requested");

  const auto executable = resolve_game_executable(app);
  if (auto found = require_game_executable(executable); !found) {
    log("launch_singleplayer failed: " + found.error());
    return std::unexpected(found.error());
  }

  const auto settings = singleplayer_settings(args);
  const auto cwd = working_directory_of(executable);
  const auto log_dir = logs::launcher_log_dir(app);
  // The log directory must be resolved first because the game receives a log path inside it as an
  // argument.
  if (!log_dir) return std::unexpected(log_dir.error());
  // This is the file the game is told to write through -logFile, separate from the two files that
  // capture its standard output and error.
  const auto game_log = platform::display_path(*log_dir / "korva-singleplayer-campaign.log");

  auto arguments = singleplayer_arguments(args, settings, game_log);
  // The arguments are logged before the move below empties the list.
  log("spawning Korva single-player executable=" + platform::display_path(executable) +
      " cwd=" + platform::display_path(cwd) + " args=" + util::join_words(redact_args(arguments)));
  auto pid = spawn_game(
      app, {executable, cwd, std::move(arguments), "korva-singleplayer.stdout.log", "korva-singleplayer.stderr.log"});
  if (!pid) {
    if (pid.error().stage == SpawnFailure::Stage::start) {
      log("single-player spawn failed: " + pid.error().text);
    }
    return std::unexpected(pid.error().text);
  }
  log("spawned Korva single-player pid=" + std::to_string(*pid));
  app.emit(kGameStartedEvent, {{"pid", *pid}});
  return {};
}

}  // namespace korva::game
