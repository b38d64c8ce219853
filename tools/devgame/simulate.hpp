#pragma once
// A made-up but believable match: rounds, purchases and unit statistics for the stand-in game's reports.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korva::devgame {

struct Seat {
  std::string user_id;  // empty when the service's accounts are unknown
  std::string display_name;
  int team = 0;
  std::string faction_id;
};

struct MatchPlan {
  int winner_team = 0;    // for a run, 0 is the player and 1 the computer
  int rounds_to_win = 3;  // the winner's final score
  std::uint32_t seed = 1;
};

// The dedicated server's result of a multiplayer match (players with totals, rounds, score, duration).
nlohmann::json multiplayer_report(const std::vector<Seat>& seats, const MatchPlan& plan);

// A single-player run: rounds with per-unit-type stats of both sides and every purchase of both sides.
nlohmann::json singleplayer_report(const MatchPlan& plan);

// Seats from the dedicated server's "-factions" text, first half Team A, second half Team B.
std::vector<Seat> seats_from_factions(const std::string& factions);

// A stable seed from the match id, so one match always plays out the same.
std::uint32_t seed_for(const std::string& match_id);

}  // namespace korva::devgame
