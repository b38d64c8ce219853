#include "bridge/commands.hpp"

#include <array>

#include "bridge/decode.hpp"
#include "bridge/install_command.hpp"
#include "game/launch.hpp"
#include "install/swap.hpp"
#include "logs/launcher_log.hpp"

namespace korva::bridge {
namespace {

using game::LaunchArgs;
using game::SinglePlayerLaunchArgs;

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

CommandResult null_on_success(std::expected<void, std::string> outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return nlohmann::json(nullptr);
}

std::expected<CommandBody, std::string> prepare_launch_korva(const app::AppHandle& app, const nlohmann::json& value) {
  auto args = decode_text_record(value, "LaunchArgs", launch_fields());
  if (!args) return std::unexpected(args.error());
  return [app, args = std::move(*args)] {
    install::restore_previous_game_unless_installing(app);
    return null_on_success(game::launch_korva(app, args));
  };
}

std::expected<CommandBody, std::string> prepare_launch_singleplayer(const app::AppHandle& app,
                                                                    const nlohmann::json& value) {
  auto args = decode_text_record(value, "SinglePlayerLaunchArgs", singleplayer_fields());
  if (!args) return std::unexpected(args.error());
  return [app, args = std::move(*args)] {
    install::restore_previous_game_unless_installing(app);
    return null_on_success(game::launch_singleplayer(app, args));
  };
}

std::expected<CommandBody, std::string> prepare_launcher_log_path(const app::AppHandle& app, const nlohmann::json&) {
  return [app]() -> CommandResult {
    auto path = logs::launcher_log_path(app);
    if (!path) return std::unexpected(path.error());
    return nlohmann::json(*path);
  };
}

constexpr std::array kCommands = {
    Command{"install_game_update", "manifest", Runs::worker, &prepare_install_game_update},
    Command{"launch_korva", "args", Runs::ui_thread, &prepare_launch_korva},
    Command{"launch_singleplayer", "args", Runs::ui_thread, &prepare_launch_singleplayer},
    Command{"launcher_log_path", "", Runs::ui_thread, &prepare_launcher_log_path},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

nlohmann::ordered_json command_table_json() {
  auto table = nlohmann::ordered_json::array();
  for (const auto& command : kCommands) {
    nlohmann::ordered_json row;
    row["name"] = command.name;
    row["argumentKey"] =
        command.argument_key.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(command.argument_key);
    row["thread"] = command.runs == Runs::worker ? "worker" : "ui";
    table.push_back(std::move(row));
  }
  return table;
}

const Command* find_command(std::string_view name) {
  for (const auto& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace korva::bridge
