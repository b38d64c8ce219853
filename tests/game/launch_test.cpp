/*
 * Launches real child processes in place of the game and checks what they received, what the
 * launcher logged and which events it sent. The child program appends its arguments and working
 * folder to a file named by an environment variable, and the tests poll that file because the
 * children run on their own. The launcher's log is read back message by message to check the order
 * of steps and that the token stays hidden. Most tests call the launch functions directly; the
 * recovery test goes through the command dispatcher.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/dispatch.hpp"
#include "game/launch.hpp"
#include "install/swap.hpp"
#include "platform/file_lock.hpp"
#include "platform/net.hpp"
#include "platform/utf8.hpp"
#include "support/temp_env.hpp"

namespace korva::game {
namespace {

using Lines = std::vector<std::string>;
using test::TempDataTest;

// Points the launcher at the recording child and supplies launch arguments, so a test has little
// to do but launch and then read the runs and the log.
class LaunchTest : public TempDataTest {
 protected:
  void SetUp() override {
    // The base set-up must come first, since root_ and env_ used below belong to it.
    TempDataTest::SetUp();
    out_ = root_ / "argv.bin";
    // The child inherits this variable and writes its record to the file it names.
    env_.set("ARGV_CHILD_OUT", platform::path_to_utf8(out_));
    env_.set("KORVA_GAME_EXECUTABLE", child_);
  }
  // A loopback port nothing listens on.
  static std::string free_port() {
    // Port 0 lets the system choose a free port. The listener closes when the method returns,
    // which leaves the port with nobody listening on it.
    auto listener = platform::TcpListener::bind("127.0.0.1:0");
    return std::to_string(listener->port());
  }
  std::vector<test::ChildRun> wait_for_runs(std::size_t count) {
    // Waits for at least count runs and then reads the file again, so an unexpected extra run can
    // show up in the result; callers that care compare the exact size.
    EXPECT_TRUE(test::eventually([&] { return test::read_child_runs(out_).size() >= count; }));
    return test::read_child_runs(out_);
  }
  static LaunchArgs host_args(const std::string& server) {
    // The match id holds a space and the token holds a space and quotes, so a mistake in quoting
    // the command line would change what the child receives.
    return {.mode = "korva",
            .role = "host",
            .match_id = "match 1",
            .auth_token = "top \"secret\"",
            .server = server,
            .team = "1",
            .faction = "orcs",
            .match_factions = "orcs,humans",
            .display_name = "Ann Lee",
            .report_url = "http://127.0.0.1:8790/api"};
  }
  // Starting a folder: EACCES; Windows answers ERROR_ACCESS_DENIED, Wine ERROR_INVALID_HANDLE.
  static std::string folder_spawn_error() { return test::os_text(13, test::under_wine() ? 6 : 5); }
  std::filesystem::path out_;
  const std::string child_ = test::native_path(KORVA_TEST_ARGV_CHILD);
};

// The launch commands put back what a killed install left aside; the game launches themselves only start.
TEST_F(LaunchTest, AGameLeftAsideByAKillIsPutBackBeforeTheLaunch) {
  namespace fs = std::filesystem;
  // Without the override the launcher has to look in its own game folder, which is the one the
  // swap left empty.
  env_.unset("KORVA_GAME_EXECUTABLE");
  const fs::path game = launcher_dir() / "game";
  const fs::path aside = launcher_dir() / ".game.korva-previous";
  fs::create_directories(aside);
  // The previous game exists just in the aside folder, as if an install had been stopped after
  // moving it away and before putting the new one in place.
  fs::copy_file(platform::path_from_utf8(child_), aside / "Korva.exe");
  // Goes through the command because the recovery step belongs to it; calling the launch function
  // directly would not restore the folder.
  const auto launch_singleplayer = [this](const nlohmann::json& args) {
    std::optional<bridge::CommandResult> outcome;
    bridge::dispatch(app_, "launch_singleplayer", {{"args", args}},
                     [&outcome](bridge::CommandResult result) { outcome = std::move(result); });
    executor_.run_until([&outcome] { return outcome.has_value(); });
    return std::move(*outcome);
  };
  const nlohmann::json args = {
      {"matchId", "m"}, {"authToken", "t"}, {"playerFaction", "1"}, {"enemyFaction", "2"}, {"displayName", "Ann"}};

  // While an install holds its lock, the launch leaves the swap alone.
  {
    // The lock lives to the end of this block. Holding it stands for an install in progress, and
    // releasing it lets the second launch do the recovery.
    auto install = platform::ExclusiveFileLock::acquire(install::installer_lock_path(launcher_dir()));
    ASSERT_TRUE(install) << install.error();
    // The launch fails because the swap is left alone and there is still no game in the game
    // folder.
    EXPECT_FALSE(launch_singleplayer(args));
    EXPECT_FALSE(fs::exists(game));
  }
  const auto result = launch_singleplayer(args);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(fs::exists(game / "Korva.exe"));
  EXPECT_FALSE(fs::exists(aside));
  // Exactly one run: the refused launch started nothing.
  EXPECT_EQ(wait_for_runs(1).size(), 1U);
  EXPECT_NE(launcher_log().find("restored the previous game from " + aside.string()), std::string::npos);
}

TEST_F(LaunchTest, HostLaunchStartsServerThenClientAndLogsEachStep) {
  // Nothing listens on this port, so the launcher finds no running server and has to start one.
  const std::string port = free_port();
  const auto result = launch_korva(app_, host_args("127.0.0.1:" + port));
  ASSERT_TRUE(result) << result.error();

  const auto runs = wait_for_runs(2);
  ASSERT_EQ(runs.size(), 2U);
  std::vector<std::string> firsts = {runs[0].args.front(), runs[1].args.front()};
  // The two children race to write their records, so the order in the file is not fixed; the names
  // are sorted here and the client is picked by its first argument.
  std::ranges::sort(firsts);
  EXPECT_EQ(firsts, (Lines{"-client", "-server"}));
  const auto& client = runs[0].args.front() == "-client" ? runs[0] : runs[1];
  // Index 12 is the value after -authToken in the client's list.
  EXPECT_EQ(client.args[12], "top \"secret\"");  // the real token reaches the process exactly
  EXPECT_EQ(std::filesystem::path(client.cwd), platform::path_from_utf8(child_).parent_path());

  const std::string exe = child_;
  const auto messages = test::log_messages(launcher_log());
  // Six messages: the request, the resolved executable, and a spawning and a spawned line for each
  // of the two processes. Reading them by index checks that the server comes before the client.
  ASSERT_EQ(messages.size(), 6U) << launcher_log();
  EXPECT_EQ(messages[0], "launch_korva requested");
  EXPECT_EQ(messages[1], "resolved game executable=" + exe +
                             " cwd=" + std::filesystem::path(exe).parent_path().string() +
                             " role=host endpoint=127.0.0.1:" + port + " team=1 faction=orcs displayName=Ann Lee");
  // The logged line joins the arguments with spaces and no quotes, so "match 1" reads as two words
  // here although the child gets it as one argument.
  EXPECT_EQ(messages[2], "spawning Korva host args=-server -address 127.0.0.1 -port " + port +
                             " -transport simpleweb -factions orcs,humans -matchId match 1 -authToken <redacted>"
                             " -reportUrl http://127.0.0.1:8790/api -batchmode -nographics");
  EXPECT_TRUE(messages[3].starts_with("spawned Korva host pid="));
  EXPECT_EQ(messages[4], "spawning Korva client args=-client -address 127.0.0.1 -port " + port +
                             " -transport simpleweb -playerID match 1 -displayName Ann Lee -authToken <redacted>"
                             " -team 1 -faction orcs");
  EXPECT_TRUE(messages[5].starts_with("spawned Korva client pid="));
  // Searches the raw log rather than the parsed messages, so the token must not appear anywhere in
  // the file.
  EXPECT_EQ(launcher_log().find("secret"), std::string::npos);

  // Both processes' output went to their own files.
  EXPECT_TRUE(test::eventually([&] {
    return test::read_file(logs_dir() / "korva-game-host.stdout.log") == "argv child ran\n" &&
           test::read_file(logs_dir() / "korva-game-client.stderr.log") == "argv child stderr\n";
  }));
}

// The window steps back while the player's game runs: each launch names that one process, never the server.
TEST_F(LaunchTest, EachLaunchAnnouncesThePlayersGameByItsPid) {
  std::vector<std::pair<std::string, nlohmann::ordered_json>> heard;
  // A handle of its own, sharing the fixture's executor, whose event callback records what a
  // window would hear.
  const app::AppHandle app(executor_, [&heard](std::string_view name, const nlohmann::ordered_json& value) {
    heard.emplace_back(std::string(name), value);
  });
  // Keeps the last match because the log grows with every launch. With no match it returns an
  // empty string, which cannot equal a printed pid.
  const auto logged_pid = [this](std::string_view prefix) {
    std::string pid;
    for (const auto& message : test::log_messages(launcher_log())) {
      if (message.starts_with(prefix)) pid = message.substr(prefix.size());
    }
    return pid;
  };

  ASSERT_TRUE(launch_korva(app, host_args("127.0.0.1:" + free_port())));
  // The host launch starts two processes but sends one event. It has already arrived when the
  // launch returns, so no waiting is needed.
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_EQ(heard[0].first, kGameStartedEvent);
  // Comparing with the client's logged pid rules out that the server was announced.
  EXPECT_EQ(std::to_string(heard[0].second.at("pid").get<std::uint32_t>()), logged_pid("spawned Korva client pid="));

  ASSERT_TRUE(launch_singleplayer(
      app, {.match_id = "m", .auth_token = "t", .player_faction = "1", .enemy_faction = "2", .display_name = "Ann"}));
  ASSERT_EQ(heard.size(), 2U);
  EXPECT_EQ(heard[1].first, kGameStartedEvent);
  EXPECT_EQ(std::to_string(heard[1].second.at("pid").get<std::uint32_t>()),
            logged_pid("spawned Korva single-player pid="));
  // Server, client and single-player game make three runs; waiting for them keeps the fixture from
  // being torn down while they still write.
  wait_for_runs(3);
}

TEST_F(LaunchTest, RunningServerIsNotStartedTwice) {
  // Plays the part of a server that is already running, so it must stay open until the launch has
  // checked the port.
  auto listener = platform::TcpListener::bind("127.0.0.1:0");
  ASSERT_TRUE(listener);
  const std::string port = std::to_string(listener->port());
  ASSERT_TRUE(launch_korva(app_, host_args("127.0.0.1:" + port)));
  const auto runs = wait_for_runs(1);
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0].args.front(), "-client");
  const auto messages = test::log_messages(launcher_log());
  // One fewer than a full host launch: a single skipping message replaces the server's spawning
  // and spawned lines.
  ASSERT_EQ(messages.size(), 5U);
  EXPECT_EQ(messages[2], "Korva host already listening on 127.0.0.1:" + port + "; skipping duplicate host spawn");
  EXPECT_TRUE(messages[3].starts_with("spawning Korva client args=-client"));
}

TEST_F(LaunchTest, OnlyExactlyHostStartsAServer) {
  // The role is compared exactly, so "Host" with a capital and an empty role both start just the
  // client.
  for (const char* role : {"client", "Host", ""}) {
    auto args = host_args("127.0.0.1:" + free_port());
    args.role = role;
    ASSERT_TRUE(launch_korva(app_, args));
  }
  const auto runs = wait_for_runs(3);
  // Three launches with one process each; a server started for one of the roles would add a record
  // beginning with -server.
  ASSERT_EQ(runs.size(), 3U);
  for (const auto& run : runs) EXPECT_EQ(run.args.front(), "-client");
}

TEST_F(LaunchTest, FailuresAndWhatTheyLog) {
  auto args = host_args("127.0.0.1:" + free_port());
  // The mode is case-sensitive as well, and a wrong one is refused before the executable is looked
  // up.
  args.mode = "Korva";
  EXPECT_EQ(launch_korva(app_, args), std::unexpected(std::string("Unsupported launch mode: Korva")));

  env_.set("KORVA_GAME_EXECUTABLE", (root_ / "missing.exe").string());
  const std::string not_found = "Korva game executable not found at " + (root_ / "missing.exe").string() +
                                ". Build the Unity client or set KORVA_GAME_EXECUTABLE.";
  EXPECT_EQ(launch_korva(app_, host_args("h:1")), std::unexpected(not_found));
  EXPECT_EQ(
      launch_singleplayer(
          app_, {.match_id = "m", .auth_token = "t", .player_faction = "1", .enemy_faction = "2", .display_name = "A"}),
      std::unexpected(not_found));

  // A directory exists but cannot be started.
  env_.set("KORVA_GAME_EXECUTABLE", root_.string());
  args = host_args("127.0.0.1:" + free_port());
  // As a client the launch skips the server, so the failing start is the client's and the last log
  // line says so.
  args.role = "client";
  EXPECT_EQ(launch_korva(app_, args), std::unexpected(folder_spawn_error()));

  const auto messages = test::log_messages(launcher_log());
  const Lines expected_tail = {"launch_korva failed: Unsupported launch mode: Korva",
                               "launch_korva requested",
                               "launch_korva failed: " + not_found,
                               "launch_singleplayer requested",
                               "launch_singleplayer failed: " + not_found,
                               "launch_korva requested"};
  // Guards the slice below. The launches write ten messages: two for the bad mode, four for the
  // two missing executables, and four for the folder, from request to failed spawn.
  ASSERT_GE(messages.size(), 10U);
  // Message 0 is the first request and is left out, so the slice covers messages 1 to 6.
  EXPECT_EQ(Lines(messages.begin() + 1, messages.begin() + 7), expected_tail);
  EXPECT_EQ(messages.back(), "client spawn failed: " + folder_spawn_error());
}

TEST_F(LaunchTest, UnwritableLogFolderFailsBeforeAnyProcessStarts) {
  // A plain file takes the name of the log folder, so the folder cannot be created.
  test::write_file(launcher_dir() / "logs", "in the way");
  auto args = host_args("127.0.0.1:" + free_port());
  // 17 is EEXIST and 183 is ERROR_ALREADY_EXISTS, the same condition on POSIX and on Windows.
  EXPECT_EQ(launch_korva(app_, args), std::unexpected(test::os_text(17, 183)));
  EXPECT_EQ(
      launch_singleplayer(
          app_, {.match_id = "m", .auth_token = "t", .player_faction = "1", .enemy_faction = "2", .display_name = "A"}),
      std::unexpected(test::os_text(17, 183)));
  // A child started by mistake would need a moment to write its record, so checking at once could
  // pass wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(LaunchTest, SinglePlayerRunGetsItsExactCommandLine) {
  // Padded mode and a player faction of 5 show that the settings are normalised on the way: the
  // child must get "tutorial" and, because tutorial forces the player's side to 2, the factions
  // "2,3".
  const SinglePlayerLaunchArgs args{.match_id = "sp-1",
                                    .auth_token = "tok",
                                    .player_faction = "5",
                                    .enemy_faction = "3",
                                    .display_name = "Ann",
                                    .mode = " Tutorial ",
                                    .rounds = "13",
                                    .report_url = "http://127.0.0.1:8790/api"};
  ASSERT_TRUE(launch_singleplayer(app_, args));
  // The same launch again, to show that the output files are appended to and not replaced.
  ASSERT_TRUE(launch_singleplayer(app_, args));
  const auto runs = wait_for_runs(2);
  // The log name is the same campaign file even though this run is a tutorial.
  const std::string game_log = (logs_dir() / "korva-singleplayer-campaign.log").string();
  EXPECT_EQ(runs[0].args, (Lines{"-singleplayer",
                                 "-singleplayerMode",
                                 "tutorial",
                                 "-factions",
                                 "2,3",
                                 "-enemyFaction",
                                 "3",
                                 "-singlePlayerRounds",
                                 "13",
                                 "-playerID",
                                 "sp-1",
                                 "-displayName",
                                 "Ann",
                                 "-screen-fullscreen",
                                 "1",
                                 "-screen-width",
                                 "1280",
                                 "-screen-height",
                                 "720",
                                 "-logFile",
                                 game_log,
                                 "-matchId",
                                 "sp-1",
                                 "-authToken",
                                 "tok",
                                 "-reportUrl",
                                 "http://127.0.0.1:8790/api"}));
  const auto messages = test::log_messages(launcher_log());
  // Three messages for each of the two launches: requested, spawning and spawned.
  ASSERT_EQ(messages.size(), 6U);
  EXPECT_EQ(messages[0], "launch_singleplayer requested");
  EXPECT_TRUE(messages[1].starts_with("spawning Korva single-player executable=" + child_ + " cwd="));
  EXPECT_NE(messages[1].find(" args=-singleplayer -singleplayerMode tutorial"), std::string::npos);
  // The token is hidden in the log line, while the child's own arguments above hold "tok"
  // unchanged.
  EXPECT_NE(messages[1].find("-authToken <redacted> -reportUrl"), std::string::npos);
  EXPECT_TRUE(messages[2].starts_with("spawned Korva single-player pid="));
  // Two runs leave both outputs in the same files, the second after the first.
  EXPECT_TRUE(test::eventually([&] {
    return test::read_file(logs_dir() / "korva-singleplayer.stdout.log") == "argv child ran\nargv child ran\n";
  }));
}

}  // namespace
}  // namespace korva::game
