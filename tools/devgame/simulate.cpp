/*
 * Turns a MatchPlan into the JSON report of a finished match: the plan fixes the winner and the
 * target score, and a generator seeded from it fills in the details. Both report functions let
 * play_rounds settle the rounds first and then go on drawing from the same generator for purchases
 * and statistics. The order of draws is therefore part of the result: adding, removing or moving
 * one changes the values drawn after it for a given seed. Final score and total duration are taken
 * from the rounds, so they agree with the round list.
 */
#include "simulate.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <sstream>

namespace korva::devgame {
namespace {

using nlohmann::json;

struct UnitKind {
  const char* name;
  const char* id;
  int cost;
};
constexpr std::array<UnitKind, 4> kUnits{
    {{"Spearman", "spearman", 100}, {"Archer", "archer", 120}, {"Knight", "knight", 200}, {"Mage", "mage", 180}}};
constexpr std::array<const char*, 3> kWinReasons{"army_destroyed", "center_control", "time_expired"};

// Both bounds are inclusive. The standard leaves the algorithm of uniform_int_distribution to the
// library, so the same seed can give other numbers with another standard library.
int roll(std::mt19937& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

struct Round {
  int number = 0;
  int winner = 0;
  int score0 = 0;
  int score1 = 0;
  int seconds = 0;
  const char* reason = "";
};

// The loser takes every third round until it has half the winner's target, so scores look contested.
std::vector<Round> play_rounds(const MatchPlan& plan, std::mt19937& rng) {
  // A target of at least 1 guarantees one round, which the reports need for rounds.back().
  // winner_team is not clamped and must be 0 or 1, because it indexes score.
  const int target = std::clamp(plan.rounds_to_win, 1, 99);
  const int loser = 1 - plan.winner_team;
  std::array<int, 2> score{0, 0};
  std::vector<Round> rounds;
  for (int number = 1; score[static_cast<std::size_t>(plan.winner_team)] < target; ++number) {
    // With a target of 3 the loser may win 3 / 2 = 1 round: it takes round 2, and the match ends
    // 3-1 after four rounds. With a target of 13 it takes rounds 2, 5, 8, 11, 14 and 17, for 13-6
    // after nineteen. A target of 1 allows no upset.
    const bool upset = number % 3 == 2 && score[static_cast<std::size_t>(loser)] < target / 2;
    const int winner = upset ? loser : plan.winner_team;
    ++score[static_cast<std::size_t>(winner)];
    // The score is stored after the increment above, so it includes this round. Braced
    // initializers are evaluated left to right, which fixes that the duration is drawn before the
    // reason.
    rounds.push_back({number, winner, score[0], score[1], roll(rng, 55, 140),
                      kWinReasons[static_cast<std::size_t>(roll(rng, 0, 2))]});
  }
  return rounds;
}

json score_json(int team0, int team1) { return {{"team0", team0}, {"team1", team1}}; }

json round_json(const Round& round) {
  return {{"round", round.number},
          {"winnerTeam", round.winner},
          {"winReason", round.reason},
          {"durationSeconds", round.seconds},
          {"scoreAfterRound", score_json(round.score0, round.score1)}};
}

// One side's stats for a round, split over the unit types it fielded.
json side_stats(int slot, bool won_round, std::mt19937& rng) {
  json by_type = json::array();
  int spawned = 0, kills = 0, deaths = 0;
  double dealt = 0, taken = 0;
  const int kinds = roll(rng, 2, 3);
  for (int k = 0; k < kinds; ++k) {
    // The slot shifts the starting unit and the modulo wraps the index: with three kinds, slot 0
    // fields Spearman, Archer and Knight, slot 1 Archer, Knight and Mage.
    const auto& unit = kUnits[static_cast<std::size_t>((slot + k) % static_cast<int>(kUnits.size()))];
    const int s = roll(rng, 1, 4);
    // The round's winner rolls 1 to 4 kills and 0 to 2 deaths, the loser the reverse. The two
    // sides are rolled apart, so one side's kills need not equal the other's deaths.
    const int ki = roll(rng, won_round ? 1 : 0, won_round ? 4 : 2);
    const int de = roll(rng, won_round ? 0 : 1, won_round ? 2 : 4);
    // The fractions .5 and .25 are exact in binary, so the sums below match the per-type figures
    // without rounding.
    const double da = roll(rng, 80, 420) + 0.5;
    const double ta = roll(rng, 60, 380) + 0.25;
    by_type.push_back({{"unitType", unit.name},
                       {"unitsSpawned", s},
                       {"kills", ki},
                       {"deaths", de},
                       {"damageDealt", da},
                       {"damageTaken", ta}});
    spawned += s;
    kills += ki;
    deaths += de;
    dealt += da;
    taken += ta;
  }
  return {{"playerUserId", ""}, {"playerSlot", slot},   {"unitsSpawned", spawned}, {"kills", kills},
          {"deaths", deaths},   {"damageDealt", dealt}, {"damageTaken", taken},    {"byUnitType", by_type}};
}

}  // namespace

std::uint32_t seed_for(const std::string& match_id) {
  std::uint32_t hash = 2166136261u;
  // This is 32-bit FNV-1a: xor first, then multiply, with unsigned wraparound intended. The cast
  // keeps bytes above 127 from being sign-extended where char is signed. An empty id returns the
  // starting value.
  for (const char c : match_id) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

std::vector<Seat> seats_from_factions(const std::string& factions) {
  std::vector<std::string> ids;
  std::stringstream stream(factions);
  // An empty part between two commas still makes a seat, while a trailing comma adds none: "1,,2"
  // gives three ids, "1,2," gives two.
  for (std::string part; std::getline(stream, part, ',');) ids.push_back(part);
  if (ids.empty()) ids = {"0", "0"};
  std::vector<Seat> seats;
  // Rounding up puts the odd seat on team 0: of three ids, the first two go to team 0 and the
  // third to team 1.
  const std::size_t half = (ids.size() + 1) / 2;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    seats.push_back({"", "Player " + std::to_string(i + 1), i < half ? 0 : 1, ids[i]});
  }
  return seats;
}

json multiplayer_report(const std::vector<Seat>& seats, const MatchPlan& plan) {
  std::mt19937 rng(plan.seed);
  const auto rounds = play_rounds(plan, rng);
  json players = json::array();
  const auto round_count = static_cast<int>(rounds.size());
  for (const auto& seat : seats) {
    const bool won = seat.team == plan.winner_team;
    // Totals are a per-round roll times the number of rounds, so they grow with match length: four
    // rounds give between 16 and 32 units.
    const int spawned = round_count * roll(rng, 4, 8);
    const int purchases = round_count * roll(rng, 2, 4);
    const int gold = purchases * roll(rng, 110, 160);
    json totals = {{"kills", round_count * roll(rng, won ? 3 : 1, won ? 6 : 4)},
                   {"deaths", round_count * roll(rng, won ? 1 : 3, won ? 4 : 6)},
                   {"damageDealt", round_count * roll(rng, 600, 1400) + 0.5},
                   {"damageTaken", round_count * roll(rng, 500, 1300) + 0.5},
                   {"unitsSpawned", spawned},
                   {"purchases", purchases},
                   {"goldSpent", gold},
                   {"finalGold", roll(rng, 0, 400)}};
    players.push_back({{"userId", seat.user_id},
                       {"displayName", seat.display_name},
                       {"team", seat.team},
                       {"factionId", seat.faction_id},
                       {"totals", totals}});
  }
  json round_list = json::array();
  int seconds = 0;
  for (const auto& round : rounds) {
    round_list.push_back(round_json(round));
    seconds += round.seconds;
  }
  const auto& last = rounds.back();
  return {{"players", players},
          {"finalScore", score_json(last.score0, last.score1)},
          {"winnerTeam", plan.winner_team},
          {"durationSeconds", seconds},
          {"rounds", round_list}};
}

json singleplayer_report(const MatchPlan& plan) {
  std::mt19937 rng(plan.seed);
  const auto rounds = play_rounds(plan, rng);
  json round_list = json::array();
  json purchases = json::array();
  int seconds = 0;
  int player_gold = 0;
  for (const auto& round : rounds) {
    json entry = round_json(round);
    entry["playerStats"] = json::array({side_stats(0, round.winner == 0, rng), side_stats(1, round.winner == 1, rng)});
    round_list.push_back(entry);
    seconds += round.seconds;
    for (int slot = 0; slot < 2; ++slot) {
      // The count is drawn once, when the loop starts, so a side buys one to three units per
      // round.
      for (int n = roll(rng, 1, 3); n > 0; --n) {
        const auto& unit = kUnits[static_cast<std::size_t>(roll(rng, 0, static_cast<int>(kUnits.size()) - 1))];
        purchases.push_back({{"playerUserId", ""},
                             {"playerSlot", slot},
                             {"round", round.number},
                             {"type", "unit"},
                             {"itemName", unit.name},
                             {"itemId", unit.id},
                             {"cost", unit.cost}});
        // Purchases of both slots are listed, but goldSpent covers slot 0, the player, alone.
        if (slot == 0) player_gold += unit.cost;
      }
    }
    if (round.number % 2 == 0) {
      // Even rounds add one upgrade for the player, an armory item when the number divides by 4
      // and a tech otherwise: round 2 costs 150, round 4 costs 120, so a four-round run spends 270
      // here.
      const bool armory = round.number % 4 == 0;
      const int cost = armory ? 120 : 150;
      purchases.push_back({{"playerUserId", ""},
                           {"playerSlot", 0},
                           {"round", round.number},
                           {"type", armory ? "armory" : "tech"},
                           {"itemName", armory ? "Forged Plate" : "Veteran Drill"},
                           {"itemId", armory ? "forged-plate" : "veteran-drill"},
                           {"cost", cost}});
      player_gold += cost;
    }
  }
  const auto& last = rounds.back();
  return {{"won", plan.winner_team == 0}, {"furthestRound", last.number},
          {"goldSpent", player_gold},     {"finalGold", roll(rng, 0, 300)},
          {"durationSeconds", seconds},   {"finalScore", score_json(last.score0, last.score1)},
          {"mapId", "forest-basin"},      {"rounds", round_list},
          {"purchases", purchases}};
}

}  // namespace korva::devgame
