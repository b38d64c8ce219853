// The stand-in game client: accepts the launcher's three command lines, prints what it was started
// with (the auth token redacted), and plays its role for a configurable time.
//   -server ...        listens on -address:-port so a duplicate-host probe meets a real listener
//   -client ...        a player's client
//   -singleplayer ...  a run against the computer; appends a line to -logFile
// KORVA_DEVGAME_SECONDS sets how long it runs (default 20 for a server, 5 otherwise).
// With -reportUrl, -matchId and -authToken, the dedicated server and a single-player run report their
// result to the service when they end. KORVA_DEVGAME_WINNER picks the winning team (0 or 1; in a run 0
// is the player, default 0); KORVA_DEVGAME_ROUNDS the winner's score in multiplayer (default 3).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/command_line.hpp"
#include "logs/line_format.hpp"
#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/net.hpp"
#include "report.hpp"
#include "simulate.hpp"
#include "util/text.hpp"

namespace {

std::optional<std::string> value_after(const std::vector<std::string>& args, std::string_view flag) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == flag) return args[i + 1];
  }
  return std::nullopt;
}

std::chrono::milliseconds run_time(bool server) {
  const auto seconds = korva::platform::env_var("KORVA_DEVGAME_SECONDS");
  if (seconds) {
    if (auto value = korva::util::parse_i32(*seconds); value && *value >= 0) {
      return std::chrono::seconds(*value);
    }
  }
  return std::chrono::seconds(server ? 20 : 5);
}

int env_choice(const char* name, int fallback, int low, int high) {
  const auto text = korva::platform::env_var(name);
  if (!text) return fallback;
  const auto value = korva::util::parse_i32(*text);
  return value && *value >= low && *value <= high ? *value : fallback;
}

struct ReportTarget {
  std::string base;
  std::string match_id;
  std::string auth_token;
};

// Reports only when the launcher handed over all three; a game started by hand just plays.
std::optional<ReportTarget> report_target(const std::vector<std::string>& args) {
  const auto url = value_after(args, "-reportUrl");
  const auto match_id = value_after(args, "-matchId");
  const auto token = value_after(args, "-authToken");
  if (!url || !match_id || !token) return std::nullopt;
  if (korva::util::is_blank(*url) || korva::util::is_blank(*match_id) || korva::util::is_blank(*token))
    return std::nullopt;
  return ReportTarget{korva::devgame::service_base(*url), *match_id, *token};
}

int send_report(const ReportTarget& target, const std::string& path, const nlohmann::json& report) {
  const std::string url = target.base + path;
  if (auto sent = korva::devgame::post_report(url, target.auth_token, report); !sent) {
    std::cerr << "report to " << url << " failed: " << sent.error() << std::endl;
    return 3;
  }
  std::cout << "report accepted by " << url << std::endl;
  return 0;
}

int report_multiplayer(const std::vector<std::string>& args) {
  const auto target = report_target(args);
  if (!target) return 0;
  auto seats = korva::devgame::fetch_seats(target->base, target->match_id, target->auth_token);
  if (!seats) {
    std::cerr << "cannot read the match's players (" << seats.error() << "); reporting seats from -factions"
              << std::endl;
    seats = korva::devgame::seats_from_factions(value_after(args, "-factions").value_or(""));
  }
  const korva::devgame::MatchPlan plan{env_choice("KORVA_DEVGAME_WINNER", 0, 0, 1),
                                       env_choice("KORVA_DEVGAME_ROUNDS", 3, 1, 99),
                                       korva::devgame::seed_for(target->match_id)};
  return send_report(*target, "/matches/" + target->match_id + "/report",
                     korva::devgame::multiplayer_report(*seats, plan));
}

int report_singleplayer(const std::vector<std::string>& args) {
  const auto target = report_target(args);
  if (!target) return 0;
  const auto rounds = korva::util::parse_i32(value_after(args, "-singlePlayerRounds").value_or("13")).value_or(13);
  const korva::devgame::MatchPlan plan{env_choice("KORVA_DEVGAME_WINNER", 0, 0, 1), std::clamp(rounds, 1, 99),
                                       korva::devgame::seed_for(target->match_id)};
  return send_report(*target, "/single-player/matches/" + target->match_id + "/report",
                     korva::devgame::singleplayer_report(plan));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string role = args.empty() ? std::string() : args.front();
  std::cout << "Korva dev client started: " << korva::util::join_words(korva::game::redact_args(args)) << std::endl;

  if (role == "-server") {
    const auto address = value_after(args, "-address").value_or("127.0.0.1");
    const auto port = value_after(args, "-port").value_or("7777");
    auto listener = korva::platform::TcpListener::bind(address + ":" + port);
    if (!listener) {
      std::cerr << "cannot listen on " << address << ":" << port << ": " << listener.error() << std::endl;
      return 1;
    }
    std::cout << "dedicated server listening on " << address << ":" << listener->port() << std::endl;
    const auto deadline = std::chrono::steady_clock::now() + run_time(true);
    while (std::chrono::steady_clock::now() < deadline) {
      listener->drain_pending();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::cout << "dedicated server stopping" << std::endl;
    return report_multiplayer(args);
  }
  if (role == "-client" || role == "-singleplayer") {
    if (const auto log_file = value_after(args, "-logFile")) {
      if (auto file = korva::platform::open_append(*log_file)) {
        (void)korva::platform::write_once(*file, korva::logs::format_log_line_now("single-player run started"));
      }
    }
    std::this_thread::sleep_for(run_time(false));
    std::cout << "match over" << std::endl;
    return role == "-singleplayer" ? report_singleplayer(args) : 0;
  }
  std::cerr << "expected -server, -client or -singleplayer first" << std::endl;
  return 2;
}
