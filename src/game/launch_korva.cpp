/*
 * Launches a multiplayer match: checks the mode and the executable, starts a dedicated server when
 * the role is "host" and none is listening, then starts the player's client. Each step returns on
 * failure, so the client is started only after the host step has succeeded or been skipped. The
 * started event is emitted last and carries the client's pid, not the server's.
 */
#include "game/endpoint.hpp"
#include "game/launch.hpp"
#include "game/location.hpp"
#include "game/spawn.hpp"
#include "logs/launcher_log.hpp"
#include "platform/files.hpp"
#include "util/text.hpp"

#include <nlohmann/json.hpp>

namespace korva::game {

std::expected<void, std::string> launch_korva(const app::AppHandle& app, const LaunchArgs& args) {
  auto log = [&app](const std::string& line) { logs::append_launcher_log(app, line); };
  // Logs and returns the same message, for failures found before any process is started.
  auto fail = [&log](std::string message) -> std::expected<void, std::string> {
    log("launch_korva failed: " + message);
    return std::unexpected(std::move(message));
  };

  log("launch_korva requested");
  if (args.mode != "korva") return fail("Unsupported launch mode: " + args.mode);

  const auto executable = resolve_game_executable(app);
  if (auto found = require_game_executable(executable); !found) return fail(found.error());

  const auto [host, port] = split_endpoint(args.server);
  const auto binding = server_binding(host, port);
  const auto cwd = working_directory_of(executable);
  log("resolved game executable=" + platform::display_path(executable) + " cwd=" + platform::display_path(cwd) +
      " role=" + args.role + " endpoint=" + args.server + " team=" + args.team + " faction=" + args.faction +
      " displayName=" + args.display_name);

  if (args.role == "host") {
    if (host_already_listening(binding.address, binding.port)) {
      log("Korva host already listening on " + binding.address + ":" + binding.port +
          "; skipping duplicate host spawn");
    } else {
      auto server = server_arguments(args, binding);
      // Logged before the list is moved into the spawn request, with the token redacted.
      log("spawning Korva host args=" + util::join_words(redact_args(server)));
      auto pid = spawn_game(
          app, {executable, cwd, std::move(server), "korva-game-host.stdout.log", "korva-game-host.stderr.log"});
      if (!pid) {
        // Only a failed process start is logged here; a log file that couldn't be opened is just
        // returned to the caller.
        if (pid.error().stage == SpawnFailure::Stage::start) {
          log("host spawn failed: " + pid.error().text);
        }
        return std::unexpected(pid.error().text);
      }
      log("spawned Korva host pid=" + std::to_string(*pid));
    }
  }

  // The client connects to the endpoint from the launch token, even when the server is bound to
  // loopback.
  auto client = client_arguments(args, host, port, binding.secure);
  log("spawning Korva client args=" + util::join_words(redact_args(client)));
  auto pid = spawn_game(
      app, {executable, cwd, std::move(client), "korva-game-client.stdout.log", "korva-game-client.stderr.log"});
  if (!pid) {
    if (pid.error().stage == SpawnFailure::Stage::start) {
      log("client spawn failed: " + pid.error().text);
    }
    return std::unexpected(pid.error().text);
  }
  log("spawned Korva client pid=" + std::to_string(*pid));
  app.emit(kGameStartedEvent, {{"pid", *pid}});
  return {};
}

}  // namespace korva::game
