/*
 * Starts a game process with its output going to two log files, and reports whether a failure came
 * from opening a log or from the start itself. Callers use that stage to decide what to log.
 */
#include "game/spawn.hpp"

#include "logs/launcher_log.hpp"
#include "platform/process.hpp"

namespace korva::game {

std::expected<std::uint32_t, SpawnFailure> spawn_game(const app::AppHandle& app, const GameProcess& process) {
  auto out = logs::open_game_log(app, process.stdout_log);
  if (!out) return std::unexpected(SpawnFailure{SpawnFailure::Stage::open_log, out.error()});
  auto err = logs::open_game_log(app, process.stderr_log);
  if (!err) return std::unexpected(SpawnFailure{SpawnFailure::Stage::open_log, err.error()});
  // The process gets pointers to the two local files, so both must stay open until this call
  // returns.
  auto pid = platform::spawn_detached({.program = process.executable,
                                       .arguments = process.arguments,
                                       .working_directory = process.working_directory,
                                       .standard_output = &*out,
                                       .standard_error = &*err});
  if (!pid) return std::unexpected(SpawnFailure{SpawnFailure::Stage::start, pid.error()});
  return *pid;
}

}  // namespace korva::game
