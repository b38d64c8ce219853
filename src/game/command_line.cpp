/*
 * Builds the argument lists for the dedicated server, the multiplayer client and a single-player
 * run from launch records whose fields are all text. Free-form single-player values are first
 * narrowed to a known mode and bounded numbers, then turned into flags. The functions keep no
 * state; flags and values are separate list elements, which is also what the redaction for logging
 * relies on.
 */
#include "game/command_line.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace korva::game {

ServerBinding server_binding(std::string_view host, std::string_view port) {
  const bool secure = port == "443";
  if (secure) return {"127.0.0.1", "7777", true};
  return {std::string(host), std::string(port), false};
}

std::vector<std::string> server_arguments(const LaunchArgs& args, const ServerBinding& binding) {
  std::vector<std::string> list = {
      "-server",   "-address",          binding.address, "-port",       binding.port, "-transport",   "simpleweb",
      "-factions", args.match_factions, "-matchId",      args.match_id, "-authToken", args.auth_token};
  if (!util::is_blank(args.report_url)) {
    list.emplace_back("-reportUrl");
    list.push_back(args.report_url);
  }
  list.emplace_back("-batchmode");
  list.emplace_back("-nographics");
  return list;
}

std::vector<std::string> client_arguments(const LaunchArgs& args, std::string_view host, std::string_view port,
                                          bool secure) {
  std::vector<std::string> list = {"-client",         "-address",   std::string(host), "-port",       std::string(port),
                                   "-transport",      "simpleweb",  "-playerID",       args.match_id, "-displayName",
                                   args.display_name, "-authToken", args.auth_token,   "-team",       args.team,
                                   "-faction",        args.faction};
  // The client is given the endpoint's own host and port, and this flag follows the secure value
  // computed by server_binding.
  if (secure) list.emplace_back("-wss");
  return list;
}

// Trims and lowers ASCII letters before matching, so " Waves " becomes "holdout". Empty or unknown
// text falls back to "campaign".
std::string normalize_singleplayer_mode(std::string_view mode) {
  std::string lowered(util::trim(mode));
  std::ranges::transform(lowered, lowered.begin(),
                         [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  if (lowered == "tutorial" || lowered == "training") return "tutorial";
  if (lowered == "assault") return "assault";
  if (lowered == "holdout" || lowered == "waves") return "holdout";
  return "campaign";
}

SinglePlayerSettings singleplayer_settings(const SinglePlayerLaunchArgs& args) {
  SinglePlayerSettings settings;
  settings.mode = normalize_singleplayer_mode(args.mode);
  const bool tutorial = settings.mode == "tutorial";
  const auto player = util::parse_i32(args.player_faction);
  // A tutorial fixes the player's faction at 2 whatever was sent. Otherwise "120" is clamped to 99
  // and unparsable text gives 9.
  settings.player_faction = tutorial ? 2 : (player ? std::clamp(*player, 0, 99) : 9);
  const auto enemy = util::parse_i32(args.enemy_faction);
  settings.enemy_faction = enemy ? std::clamp(*enemy, 0, 99) : 0;
  const auto rounds = util::parse_i32(args.rounds);
  // A parsed value is clamped to at least 1, so "0" still gives one round.
  settings.rounds = rounds ? std::clamp(*rounds, 1, 99) : (tutorial ? 2 : 13);
  return settings;
}

std::vector<std::string> singleplayer_arguments(const SinglePlayerLaunchArgs& args,
                                                const SinglePlayerSettings& settings, std::string_view game_log_path) {
  // A blank match id still needs a player id, so "singleplayer" stands in for it, while the
  // -matchId pair below is left out.
  const bool has_match = !util::is_blank(args.match_id);
  std::vector<std::string> list = {
      "-singleplayer",
      "-singleplayerMode",
      settings.mode,
      "-factions",
      std::to_string(settings.player_faction) + "," + std::to_string(settings.enemy_faction),
      "-enemyFaction",
      std::to_string(settings.enemy_faction),
      "-singlePlayerRounds",
      std::to_string(settings.rounds),
      "-playerID",
      has_match ? args.match_id : std::string("singleplayer"),
      "-displayName",
      args.display_name,
      "-screen-fullscreen",
      "1",
      "-screen-width",
      "1280",
      "-screen-height",
      "720",
      "-logFile",
      std::string(game_log_path)};
  // Adds flag and value together or not at all, so a blank value can't make the game read the next
  // flag as its value.
  auto add_pair = [&list](const char* flag, const std::string& value) {
    if (util::is_blank(value)) return;
    list.emplace_back(flag);
    list.push_back(value);
  };
  add_pair("-matchId", args.match_id);
  add_pair("-authToken", args.auth_token);
  add_pair("-reportUrl", args.report_url);
  return list;
}

std::vector<std::string> redact_args(std::vector<std::string> args) {
  // Comparing i + 1 with the size keeps the write in range and also handles an empty list. The
  // list is taken by value, so the caller's arguments keep the real token.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-authToken") args[i + 1] = "<redacted>";
  }
  return args;
}

}  // namespace korva::game
