/*
 * Holds the rows behind the names the page may call and the code that prepares them. A row's
 * prepare function checks the JSON value first and returns a body that carries everything it
 * needs; the dispatcher then runs that body on the thread the row names. Host rows start without a
 * prepare function and get one through bind. Bodies capture the application handle by value,
 * because they can run after the prepare call has returned, but the executor behind the handle
 * must still outlive them.
 */
#include "bridge/commands.hpp"

#include "http/rate_limit.hpp"

#include "bridge/decode.hpp"
#include "bridge/game_files_command.hpp"
#include "bridge/install_command.hpp"
#include "game/launch.hpp"
#include "install/swap.hpp"
#include "logs/launcher_log.hpp"
#include "logs/panic.hpp"

namespace korva::bridge {
namespace {

using game::LaunchArgs;
using game::SinglePlayerLaunchArgs;

// Maps the page's JSON keys to record members. Fields are required unless the third value is
// false: without "reportUrl" the decoding succeeds and report_url stays empty, while a missing
// "team" is rejected.
const std::vector<TextField<LaunchArgs>>& launch_fields() {
  static const std::vector<TextField<LaunchArgs>> fields = {
      {"mode", &LaunchArgs::mode},
      {"role", &LaunchArgs::role},
      {"matchId", &LaunchArgs::match_id},
      {"authToken", &LaunchArgs::auth_token},
      {"server", &LaunchArgs::server},
      {"team", &LaunchArgs::team},
      {"faction", &LaunchArgs::faction},
      {"matchFactions", &LaunchArgs::match_factions},
      {"displayName", &LaunchArgs::display_name},
      {"reportUrl", &LaunchArgs::report_url, false},
  };
  return fields;
}

// Every value must be a JSON string, "rounds" included: "3" is accepted, the number 3 is rejected
// as an invalid type. The last three may be left out and then stay empty.
const std::vector<TextField<SinglePlayerLaunchArgs>>& singleplayer_fields() {
  static const std::vector<TextField<SinglePlayerLaunchArgs>> fields = {
      {"matchId", &SinglePlayerLaunchArgs::match_id},
      {"authToken", &SinglePlayerLaunchArgs::auth_token},
      {"playerFaction", &SinglePlayerLaunchArgs::player_faction},
      {"enemyFaction", &SinglePlayerLaunchArgs::enemy_faction},
      {"displayName", &SinglePlayerLaunchArgs::display_name},
      {"mode", &SinglePlayerLaunchArgs::mode, false},
      {"rounds", &SinglePlayerLaunchArgs::rounds, false},
      {"reportUrl", &SinglePlayerLaunchArgs::report_url, false},
  };
  return fields;
}

// Turns an outcome without a value into an answer: success becomes JSON null, and an error text
// becomes the failure.
CommandResult null_on_success(std::expected<void, std::string> outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return nlohmann::json(nullptr);
}

// Decoding happens here, before the body exists, so a call with bad arguments is rejected without
// touching the game's files.
std::expected<CommandBody, std::string> prepare_launch_korva(const app::AppHandle& app, const nlohmann::json& value) {
  auto args = decode_text_record(value, "LaunchArgs", launch_fields());
  if (!args) return std::unexpected(args.error());
  return [app, args = std::move(*args)] {
    // Must come before the launch, so that the launch finds the folder as the restore left it.
    install::restore_previous_game_unless_installing(app);
    return null_on_success(game::launch_korva(app, args));
  };
}

// Works as prepare_launch_korva does, with the single-player record and its own field list.
std::expected<CommandBody, std::string> prepare_launch_singleplayer(const app::AppHandle& app,
                                                                    const nlohmann::json& value) {
  auto args = decode_text_record(value, "SinglePlayerLaunchArgs", singleplayer_fields());
  if (!args) return std::unexpected(args.error());
  return [app, args = std::move(*args)] {
    install::restore_previous_game_unless_installing(app);
    return null_on_success(game::launch_singleplayer(app, args));
  };
}

// Takes no arguments, so the JSON value is ignored. The path is looked up when the body runs, and
// a failed lookup becomes the command's failure.
std::expected<CommandBody, std::string> prepare_launcher_log_path(const app::AppHandle& app, const nlohmann::json&) {
  return [app]() -> CommandResult {
    auto path = logs::launcher_log_path(app);
    if (!path) return std::unexpected(path.error());
    return nlohmann::json(*path);
  };
}

// A row without arguments whose body needs only the application handle.
template <CommandResult (*Body)(const app::AppHandle&)>
std::expected<CommandBody, std::string> prepare_with_app(const app::AppHandle& app, const nlohmann::json&) {
  // Body is a template argument, so each function gets its own prepare function and the lambda
  // needs to carry only the handle.
  return [app] { return Body(app); };
}

std::expected<CommandBody, std::string> prepare_pause(const app::AppHandle&, const nlohmann::json&) {
  return [] { return pause_download(); };
}

// {"bytesPerSecond": N}: the bandwidth limit every download shares from now on; 0 switches it off.
std::expected<CommandBody, std::string> prepare_set_limit(const app::AppHandle&, const nlohmann::json& value) {
  // On a value that is not an object find returns end(), so that case gets the same rejection as a
  // missing key.
  const auto rate = value.find("bytesPerSecond");
  // Refuses -1, 1.5 and "100". The sign is tested only for signed numbers: an unsigned value of
  // 2^63 or more would turn negative when read as int64 and be refused wrongly.
  if (rate == value.end() || !rate->is_number_integer() ||
      (!rate->is_number_unsigned() && rate->get<std::int64_t>() < 0)) {
    return std::unexpected(std::string("bytesPerSecond must be a whole number of bytes per second (0: no limit)"));
  }
  const auto bytes_per_second = rate->get<std::uint64_t>();
  return [bytes_per_second]() -> CommandResult {
    // The limit changes only when the body runs; preparing the call has no effect on downloads.
    http::set_download_rate_limit(bytes_per_second);
    return nlohmann::json{{"bytesPerSecond", bytes_per_second}};
  };
}

Command row(std::string_view name, std::string_view key, Runs runs, Prepare prepare) {
  return Command{name, key, runs, false, std::move(prepare)};
}

// The empty prepare function is what the dispatcher tests to refuse the row with host_only until
// bind fills it.
Command host_row(std::string_view name, Runs runs) { return Command{name, "", runs, true, {}}; }

}  // namespace

// Each call builds a separate table, so binding host rows in one copy leaves the others unchanged.
// Names must be unique, because find and bind stop at the first match.
CommandTable CommandTable::standard() {
  CommandTable table;
  table.rows_ = {
      row("install_game_update", "manifest", Runs::worker, &prepare_install_game_update),
      row("launch_korva", "args", Runs::ui_thread, &prepare_launch_korva),
      row("launch_singleplayer", "args", Runs::ui_thread, &prepare_launch_singleplayer),
      row("launcher_log_path", "", Runs::ui_thread, &prepare_launcher_log_path),
      row("downloads:pause", "", Runs::ui_thread, &prepare_pause),
      row("downloads:cancel", "", Runs::ui_thread, &prepare_with_app<cancel_download>),
      row("downloads:set_limit", "", Runs::ui_thread, &prepare_set_limit),
      row("downloads:verify", "", Runs::worker, &prepare_with_app<verify_game_files>),
      row("downloads:repair", "", Runs::worker, &prepare_with_app<mark_game_for_repair>),
      // The same check under the name korva-bridge has always had for it.
      row("verify_game_files", "", Runs::worker, &prepare_with_app<verify_game_files>),
      host_row(kUpdaterCheck, Runs::worker),
      host_row(kUpdaterDownloadAndInstall, Runs::worker),
      host_row(kAttentionRequest, Runs::ui_thread),
      host_row(kFoldersOpenLogs, Runs::ui_thread),
      host_row(kFoldersOpenGame, Runs::ui_thread),
      // The keyring's calls block on its service: on a worker.
      host_row(kSessionKeyring, Runs::worker),
  };
  return table;
}

// The pointer refers into this table's rows, so it is valid only while the table lives and is not
// assigned to.
const Command* CommandTable::find(std::string_view name) const {
  for (const auto& command : rows_) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The row is changed in place and stays marked as a host row, so binding it again replaces the
// earlier body. An ordinary row or an unknown name ends in a panic.
void CommandTable::bind(std::string_view name, Prepare prepare) {
  for (auto& command : rows_) {
    if (command.name != name) continue;
    if (!command.host_only) panic("only a host row takes a body from the host: " + std::string(name));
    command.prepare = std::move(prepare);
    return;
  }
  panic("no host row named " + std::string(name));
}

nlohmann::ordered_json CommandTable::to_json() const {
  auto table = nlohmann::ordered_json::array();
  for (const auto& command : rows_) {
    nlohmann::ordered_json row;
    row["name"] = command.name;
    // An empty key is written as null, which tells the reader that the row takes the whole
    // argument object.
    row["argumentKey"] =
        command.argument_key.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(command.argument_key);
    row["thread"] = command.runs == Runs::worker ? "worker" : "ui";
    row["host"] = command.host_only;
    table.push_back(std::move(row));
  }
  return table;
}

nlohmann::ordered_json failure_record(const Failure& failure) {
  return {{"code", util::error_code_name(failure.code)}, {"text", failure.text}};
}

// The table is const, so its host rows can never be bound and calls to them are refused with
// host_only.
const CommandTable& command_table() {
  static const CommandTable table = CommandTable::standard();
  return table;
}

}  // namespace korva::bridge
