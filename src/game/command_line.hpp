#pragma once
// The launch records and the exact game command lines built from them.
#include <string>
#include <string_view>
#include <vector>

namespace korva::game {

// The fields of a multiplayer launch token, as the page sends them.
struct LaunchArgs {
  std::string mode;
  std::string role;
  std::string match_id;
  std::string auth_token;
  std::string server;
  std::string team;
  std::string faction;
  std::string match_factions;
  std::string display_name;
  std::string report_url;  // empty when absent
};

struct SinglePlayerLaunchArgs {
  std::string match_id;
  std::string auth_token;
  std::string player_faction;
  std::string enemy_faction;
  std::string display_name;
  std::string mode = "campaign";
  std::string rounds;  // absent reads as empty, which does not parse: 2 rounds in tutorial, else 13
  std::string report_url;
};

// Where the dedicated server binds: loopback 7777 behind a TLS endpoint (port 443), else the endpoint.
struct ServerBinding {
  std::string address;
  std::string port;
  bool secure = false;
};
ServerBinding server_binding(std::string_view host, std::string_view port);

std::vector<std::string> server_arguments(const LaunchArgs& args, const ServerBinding& binding);
std::vector<std::string> client_arguments(const LaunchArgs& args, std::string_view host, std::string_view port,
                                          bool secure);

// "tutorial", "assault", "holdout" or "campaign".
std::string normalize_singleplayer_mode(std::string_view mode);

struct SinglePlayerSettings {
  std::string mode;
  int player_faction = 0;
  int enemy_faction = 0;
  int rounds = 0;
};
SinglePlayerSettings singleplayer_settings(const SinglePlayerLaunchArgs& args);

std::vector<std::string> singleplayer_arguments(const SinglePlayerLaunchArgs& args,
                                                const SinglePlayerSettings& settings, std::string_view game_log_path);

// A copy for logging: the element after each "-authToken" reads "<redacted>".
std::vector<std::string> redact_args(std::vector<std::string> args);

}  // namespace korva::game
