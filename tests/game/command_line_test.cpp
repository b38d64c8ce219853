/*
 * Checks the pure functions that turn launch arguments into the game's command lines, without
 * starting a process. An endpoint is split into host and port, a binding is chosen for the server,
 * and the argument lists are built from these. Single-player launches first normalise their mode
 * and numbers into settings, which then feed the list. Whole lists are compared, because the order
 * of the arguments is part of what is checked.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include "game/command_line.hpp"
#include "game/endpoint.hpp"

namespace korva::game {
namespace {

using Args = std::vector<std::string>;

// A complete host launch with an empty report URL, so a list built from it has no -reportUrl until
// a test sets one.
LaunchArgs sample() {
  return {.mode = "korva",
          .role = "host",
          .match_id = "match-1",
          .auth_token = "secret",
          .server = "10.0.0.5:7777",
          .team = "2",
          .faction = "orcs",
          .match_factions = "orcs,humans",
          .display_name = "Ann",
          .report_url = ""};
}

TEST(Endpoint, SplitTable) {
  struct Case {
    const char* server;
    const char* host;
    const char* port;
  };
  // The default port 7777 applies when there is no port part at all. A colon with nothing after it
  // keeps the port empty, as "host:" shows, and the colons inside [::1] do not split the address.
  const Case cases[] = {
      {"10.0.0.5:7777", "10.0.0.5", "7777"},
      {"play.example.com:443", "play.example.com", "443"},
      {"10.0.0.5", "10.0.0.5", "7777"},
      {"[::1]:7777", "[::1]", "7777"},
      {":", "", ""},
      {"host:", "host", ""},
  };
  for (const auto& [server, host, port] : cases) {
    const auto split = split_endpoint(server);
    EXPECT_EQ(split.host, host) << server;
    EXPECT_EQ(split.port, port) << server;
  }
}

TEST(ServerArguments, PlainAndSecureEndpoints) {
  auto args = sample();
  EXPECT_EQ(server_arguments(args, server_binding("10.0.0.5", "7777")),
            (Args{"-server", "-address", "10.0.0.5", "-port", "7777", "-transport", "simpleweb", "-factions",
                  "orcs,humans", "-matchId", "match-1", "-authToken", "secret", "-batchmode", "-nographics"}));
  const auto secure = server_binding("play.example.com", "443");
  EXPECT_TRUE(secure.secure);
  EXPECT_EQ(secure.address, "127.0.0.1");
  EXPECT_EQ(secure.port, "7777");
  // The whole port must match; 4430 merely begins with 443 and stays plain.
  EXPECT_FALSE(server_binding("h", "4430").secure);
}

TEST(ServerArguments, ReportUrlOnlyWhenNotBlankAndPassedUntrimmed) {
  const auto binding = server_binding("h", "1");
  for (const char* blank : {"", "   ", "\t\n"}) {
    auto args = sample();
    args.report_url = blank;
    const auto list = server_arguments(args, binding);
    EXPECT_EQ(std::ranges::count(list, "-reportUrl"), 0) << blank;
  }
  auto args = sample();
  args.report_url = " http://svc/api ";
  const auto list = server_arguments(args, binding);
  // The plain list has 15 entries and the flag with its value makes 17. The pair goes in at 13 and
  // 14, before -batchmode, and the URL keeps its surrounding spaces.
  ASSERT_EQ(list.size(), 17U);
  EXPECT_EQ(list[13], "-reportUrl");
  EXPECT_EQ(list[14], " http://svc/api ");
  EXPECT_EQ(list[15], "-batchmode");
}

TEST(ClientArguments, ExactListAndWss) {
  auto args = sample();
  // Set on purpose: the expected client list has no -reportUrl, since that argument goes to the
  // server.
  args.report_url = "http://svc/api";
  EXPECT_EQ(client_arguments(args, "10.0.0.5", "7777", false),
            (Args{"-client", "-address", "10.0.0.5", "-port", "7777", "-transport", "simpleweb", "-playerID", "match-1",
                  "-displayName", "Ann", "-authToken", "secret", "-team", "2", "-faction", "orcs"}));
  // Unlike the server's binding, the client keeps the public address and port 443, and gets -wss
  // as its last argument.
  const auto secure = client_arguments(args, "play.example.com", "443", true);
  EXPECT_EQ(secure[2], "play.example.com");
  EXPECT_EQ(secure[4], "443");
  EXPECT_EQ(secure.back(), "-wss");
}

TEST(Redaction, EveryTokenIsHidden) {
  // The entry after each -authToken is replaced and the flag itself stays, so a log still shows
  // that a token was passed.
  EXPECT_EQ(redact_args({"-authToken", "a", "-x", "-authToken", "b"}),
            (Args{"-authToken", "<redacted>", "-x", "-authToken", "<redacted>"}));
  // A flag in last place has no value to hide, and the list must come back unchanged rather than
  // be read past its end.
  EXPECT_EQ(redact_args({"-x", "-authToken"}), (Args{"-x", "-authToken"}));
}

TEST(SinglePlayer, ModeTable) {
  // Modes are trimmed and compared without regard to case, "training" and "waves" are aliases, and
  // anything else falls back to campaign. The match is on the whole word, so "tutorial!" is
  // campaign too.
  const std::pair<const char*, const char*> cases[] = {
      {" Tutorial ", "tutorial"}, {"training", "tutorial"}, {"ASSAULT", "assault"},
      {"holdout", "holdout"},     {"WAVES", "holdout"},     {"skirmish", "campaign"},
      {"", "campaign"},           {"campaign", "campaign"}, {"tutorial!", "campaign"},
  };
  for (const auto& [mode, expected] : cases) EXPECT_EQ(normalize_singleplayer_mode(mode), expected) << mode;
}

TEST(SinglePlayer, NumberTable) {
  struct Case {
    const char* mode;
    const char* player;
    const char* enemy;
    const char* rounds;
    int player_faction;
    int enemy_faction;
    int round_count;
  };
  // Text that does not parse takes a fallback: 9 for the player, 0 for the enemy, 13 for rounds.
  // Numbers that parse are clamped, factions to 0..99 and rounds to 1..99. So "150" becomes 99 and
  // "-4" becomes 0, but "2147483648" does not fit 32 bits and gives the fallback 9 instead of 99.
  const Case cases[] = {
      {" Tutorial ", "5", "1", nullptr, 2, 1, 2},  // rounds absent in tutorial: 2; player forced to 2
      {"campaign", "5", "1", nullptr, 5, 1, 13},   // rounds absent elsewhere: 13
      {" Tutorial ", "5", "1", "7", 2, 1, 7},      // a present value parses as written
      {"campaign", "abc", "", "x", 9, 0, 13},          {"campaign", "-4", "1.5", "0", 0, 0, 1},
      {"assault", "150", "120", "250", 99, 99, 99},    {"holdout", "+7", " 3 ", "+5", 7, 3, 5},
      {"campaign", "2147483648", "-1", "-3", 9, 0, 1},
  };
  for (const auto& c : cases) {
    SinglePlayerLaunchArgs args{.match_id = "m",
                                .auth_token = "t",
                                .player_faction = c.player,
                                .enemy_faction = c.enemy,
                                .display_name = "A",
                                .mode = c.mode};
    // Assigned just when the row has a value, because absent rounds and unreadable rounds are
    // different cases: in tutorial mode the absent one gives 2.
    if (c.rounds != nullptr) args.rounds = c.rounds;
    const auto settings = singleplayer_settings(args);
    EXPECT_EQ(settings.player_faction, c.player_faction) << c.player;
    EXPECT_EQ(settings.enemy_faction, c.enemy_faction) << c.enemy;
    EXPECT_EQ(settings.rounds, c.round_count) << (c.rounds != nullptr ? c.rounds : "absent");
  }
}

TEST(SinglePlayer, ArgumentListsOf21And27) {
  // Match id, token and report URL are all blank, which drops their three optional pairs. The
  // player id cannot be dropped, so a blank match id becomes "singleplayer" there.
  SinglePlayerLaunchArgs args{.match_id = " ",
                              .auth_token = "",
                              .player_faction = "9",
                              .enemy_faction = "0",
                              .display_name = "Ann",
                              .mode = "campaign",
                              .rounds = "13",
                              .report_url = "  "};
  const auto settings = singleplayer_settings(args);
  const auto bare = singleplayer_arguments(args, settings, "/logs/korva-singleplayer-campaign.log");
  EXPECT_EQ(bare, (Args{"-singleplayer",
                        "-singleplayerMode",
                        "campaign",
                        "-factions",
                        "9,0",
                        "-enemyFaction",
                        "0",
                        "-singlePlayerRounds",
                        "13",
                        "-playerID",
                        "singleplayer",
                        "-displayName",
                        "Ann",
                        "-screen-fullscreen",
                        "1",
                        "-screen-width",
                        "1280",
                        "-screen-height",
                        "720",
                        "-logFile",
                        "/logs/korva-singleplayer-campaign.log"}));
  // One leading flag and ten pairs make 21.
  EXPECT_EQ(bare.size(), 21U);

  args.match_id = "m-7";
  args.auth_token = "tok";
  args.report_url = " http://svc/api";
  // The settings are reused because mode, factions and rounds have not changed. Three more pairs
  // at the end make 27, and the match id now also serves as the player id at index 10.
  const auto full = singleplayer_arguments(args, settings, "/l");
  ASSERT_EQ(full.size(), 27U);
  EXPECT_EQ(full[10], "m-7");
  EXPECT_EQ((Args(full.end() - 6, full.end())),
            (Args{"-matchId", "m-7", "-authToken", "tok", "-reportUrl", " http://svc/api"}));
}

}  // namespace
}  // namespace korva::game
