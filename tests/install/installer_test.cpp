/*
 * Tests installing a game from a release manifest, from the command the window calls down to the
 * folders on disk. An install takes a lock, picks the artifact, looks at the version marker,
 * downloads into patches, checks the digest, unpacks into staging and swaps the result with the
 * game folder. The tests follow that order mainly through the launcher log and the server's hit
 * counts, which show whether a run downloaded or answered from the marker. Others break one step
 * and check that the old game is still in place, or start two installs at once.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <thread>

#include "bridge/dispatch.hpp"
#include "install/digest.hpp"
#include "install/installer.hpp"
#include "logs/panic.hpp"
#include "support/archives.hpp"
#include "support/temp_env.hpp"
#include "support/test_server.hpp"

namespace korva::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The launcher log without time stamps, one message per element.
std::vector<std::string> log_messages(const std::string& log) {
  // Splits at newlines and strips the "[digits] " stamp from each line: "[12] a\n[13] b\n" gives
  // "a" and "b". A newline at the end adds no empty element, because the loop stops once start
  // reaches the size.
  std::vector<std::string> lines;
  static const std::regex stamp(R"(^\[\d+\] )");
  std::size_t start = 0;
  while (start < log.size()) {
    const std::size_t end = log.find('\n', start);
    // When no newline is left, end is npos and the length is huge; substr cuts it to what remains,
    // and the loop ends on the next line.
    lines.push_back(std::regex_replace(log.substr(start, end - start), stamp, ""));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Tests either go through the bridge with call() or straight to the installer with install(). Both
// work on the same app_, so folders, log and lock are shared between them.
class InstallerTest : public test::TempDataTest {
 protected:
  [[nodiscard]] fs::path game_dir() const { return launcher_dir() / "game"; }
  [[nodiscard]] fs::path staging() const { return launcher_dir() / "game-staging"; }
  // How many installs went through to the end, as the launcher log tells.
  [[nodiscard]] std::size_t installs_completed() const {
    // The log grows through a test and the count with it, so tests that install repeatedly compare
    // the values before and after.
    const std::string log = launcher_log();
    std::size_t count = 0;
    for (auto at = log.find("game install complete"); at != std::string::npos;
         at = log.find("game install complete", at + 1)) {
      ++count;
    }
    return count;
  }

  // A manifest whose one artifact is the given archive, served at /game.
  json manifest_for(const std::string& version, const std::string& format_key, const std::string& bytes,
                    const std::string& path = "/game") {
    // Sets up the route as a side effect, so a second call with the same path replaces what the
    // first one served. Manifests that must be valid at the same time need different paths.
    server_.route(path, {.body = bytes});
    json artifact = {
        {"platform", "windows"}, {"kind", "game"}, {"url", server_.url(path)}, {"sha256", sha256_hex(bytes)}};
    // With an empty key the field is left out altogether, and the installer then takes the archive
    // for a tar.gz.
    if (!format_key.empty()) artifact["archiveFormat"] = format_key;
    return {{"gameVersion", version}, {"artifacts", json::array({artifact})}};
  }

  // Calls the command through the bridge, as the window does.
  bridge::CommandResult call(const json& manifest) {
    std::optional<bridge::CommandResult> outcome;
    bridge::dispatch(app_, "install_game_update", {{"manifest", manifest}},
                     [&outcome](bridge::CommandResult result) { outcome = std::move(result); });
    // The result arrives through the callback, which writes to a local variable by reference. The
    // executor therefore has to run until the callback has fired, before this function returns.
    executor_.run_until([&outcome] { return outcome.has_value(); });
    return std::move(*outcome);
  }

  // Skips the bridge in order to set the options: transfers that hang fail after 300 ms, and
  // retries wait only 1 ms.
  std::expected<InstalledGame, util::Failure> install(const json& manifest) {
    InstallOptions options;
    options.http.stall_limit = 300ms;
    options.retry.backoff = 1ms;
    return install_game(app_, *decode_release_manifest(manifest), options);
  }

  // Version 0.9 differs from what most tests install, so the marker does not cut the install
  // short.
  void install_old_game() {
    test::write_file(game_dir() / "Korva.exe", "old game");
    test::write_file(game_dir() / ".korva-version", "0.9");
  }

  test::TestServer server_;
};

TEST_F(InstallerTest, InstallsThenAnswersFromTheMarker) {
  const json manifest = manifest_for("1.0", "", test::game_archive("tar.gz", "v1"));
  const auto first = call(manifest);
  ASSERT_TRUE(first) << first.error();
  const std::string executable = (game_dir() / "Korva.exe").string();
  // Comparing the dumped text also fixes the key order, with version before executable.
  EXPECT_EQ(first->dump(), nlohmann::ordered_json({{"version", "1.0"}, {"executable", executable}}).dump());
  EXPECT_EQ(test::read_file(game_dir() / "Korva.exe"), "game v1");
  EXPECT_EQ(test::read_file(game_dir() / ".korva-version"), "1.0");
  EXPECT_EQ(test::read_file(game_dir() / "Data/level.bin"), "level of v1");
  EXPECT_FALSE(fs::exists(staging()));
  const fs::path archive = launcher_dir() / "patches" / "1.0" / "korva-game.tar.gz";
  // The archive is kept after the install, so that a later repair of the same version can use it
  // without a download.
  EXPECT_TRUE(fs::exists(archive));

  const std::vector<std::string> install_lines = {
      "install_game_update requested gameVersion=1.0",
      "waiting for game installer lock",
      "acquired game installer lock",
      "selected game artifact platform=windows format=tar.gz url=" + server_.url("/game"),
      "downloading game archive to " + archive.string(),
      "download complete; verifying checksum",
      "checksum verified",
      "extracting tar.gz game archive",
      "game install complete version=1.0 executable=" + executable,
  };
  // The whole list is compared, so an added, missing or reordered message fails the test.
  EXPECT_EQ(log_messages(launcher_log()), install_lines);

  // Starting a new log leaves only the lines of the second call to compare.
  fs::remove(logs_dir() / "korva-launcher.log");
  const auto second = call(manifest);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(server_.hits("/game"), 1);
  // The artifact is selected before the marker is read, so its line appears even though nothing is
  // downloaded.
  const std::vector<std::string> installed_lines = {
      "install_game_update requested gameVersion=1.0",
      "waiting for game installer lock",
      "acquired game installer lock",
      "selected game artifact platform=windows format=tar.gz url=" + server_.url("/game"),
      "game already installed version=1.0 executable=" + executable,
  };
  EXPECT_EQ(log_messages(launcher_log()), installed_lines);
}

TEST_F(InstallerTest, ChunkedZipReplacesTheOldGame) {
  install_old_game();
  test::write_file(game_dir() / "stale.txt", "from the old version");
  const std::string bytes = test::game_archive("zip", "v2");
  const std::size_t third = bytes.size() / 3;
  // The last piece runs to the end and takes up the remainder of the division: 100 bytes would be
  // cut into 33, 33 and 34.
  const std::vector<std::string> pieces = {bytes.substr(0, third), bytes.substr(third, third), bytes.substr(2 * third)};
  json chunks = json::array();
  // The chunks are listed out of order on purpose. Joining them as listed instead of by index
  // would give bytes that fail the archive's digest.
  for (const std::uint32_t index : {2U, 0U, 1U}) {
    const std::string path = "/chunk" + std::to_string(index);
    server_.route(path, {.body = pieces[index]});
    chunks.push_back({{"index", index}, {"url", server_.url(path)}, {"sha256", sha256_hex(pieces[index])}});
  }
  const json manifest = {{"gameVersion", "2.0"},
                         {"artifacts", json::array({{{"platform", "windows"},
                                                     {"kind", "game"},
                                                     {"url", server_.url("/never")},
                                                     {"sha256", sha256_hex(bytes)},
                                                     {"archiveFormat", "zip"},
                                                     {"chunks", chunks}}})}};
  const auto done = install(manifest);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(test::read_file(game_dir() / "Korva.exe"), "game v2");
  // The new game replaces the folder as a whole. Files that only the old version had do not
  // survive, as they would if the archive were unpacked over it.
  EXPECT_FALSE(fs::exists(game_dir() / "stale.txt"));
  EXPECT_EQ(test::read_file(launcher_dir() / "patches/2.0/korva-game.zip"), bytes);
  EXPECT_EQ(server_.hits("/never"), 0);
  EXPECT_EQ(fs::directory_iterator(launcher_dir()).operator*().path().empty(), false);
  for (const auto& entry : fs::directory_iterator(launcher_dir())) {
    EXPECT_EQ(entry.path().filename().string().find("previous"), std::string::npos) << "nothing left aside";
  }
}

TEST_F(InstallerTest, AnExecutableLinkInsideTheGameCounts) {
  if (!test::can_create_symlinks(root_)) GTEST_SKIP() << "this system does not let us create links";
  // The link is relative, so it still leads to bin/game after staging has been renamed to the game
  // folder.
  const std::string bytes = test::make_archive(
      "zip", {test::file_entry("bin/game", "real game", 0755), test::symlink_entry("Korva.exe", "bin/game")});
  const auto done = install(manifest_for("2.5", "zip", bytes));
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(test::read_file(game_dir() / "Korva.exe"), "real game");
}

// Whitespace around the marker is ignored, including the no-break space U+00A0, but what is left
// must equal the wanted version exactly.
TEST_F(InstallerTest, MarkerIsTrimmedButCompareByteForByte) {
  const std::string bytes = test::game_archive("tar.gz", "v1");
  struct Case {
    std::string marker;
    bool installed;
  };
  for (const auto& [marker, installed] :
       std::vector<Case>{{"1.0\n", true}, {"\u00a0 1.0 \r\n", true}, {"1.0-beta", false}, {"v1.0", false}}) {
    // The executable and the marker are written anew each turn, because an install that runs to
    // the end changes both.
    test::write_file(game_dir() / "Korva.exe", "present");
    test::write_file(game_dir() / ".korva-version", marker);
    const auto before = installs_completed();
    const auto done = install(manifest_for("1.0", "", bytes));
    ASSERT_TRUE(done) << done.error();
    // The marker decides whether a full install runs, so the log gains one "complete" line or
    // none.
    EXPECT_EQ(installs_completed() - before, installed ? 0U : 1U) << marker;
  }
  const auto upper = manifest_for("1.0A", "", bytes);
  // The marker differs from the wanted "1.0A" only in the case of its last letter.
  test::write_file(game_dir() / ".korva-version", "1.0a");
  const auto before = installs_completed();
  ASSERT_TRUE(install(upper));
  EXPECT_EQ(installs_completed() - before, 1U) << "letter case differs: not installed";
}

TEST_F(InstallerTest, FailuresBeforeTheSwapLeaveTheOldGamePlayable) {
  const std::string good = test::game_archive("tar.gz", "new");
  json wrong_digest = manifest_for("2.0", "", good);
  // A well-formed digest, but of other bytes, so the download itself succeeds and only the check
  // can fail.
  wrong_digest["artifacts"][0]["sha256"] = sha256_hex("other");
  // The executable has to be at the top of the archive; one found in a subfolder does not count.
  const std::string no_exe = test::make_archive("tar.gz", {test::file_entry("Game/Korva.exe", "nested")});
  const std::string hostile = test::make_archive("zip", {test::file_entry("../evil", "x")});
  const std::string exe_dir =
      test::make_archive("tar.gz", {test::dir_entry("Korva.exe"), test::file_entry("Korva.exe/inside", "x")});
  // This file exists, so the link to it does lead to a file. The install must fail because of
  // where that file is.
  const fs::path outside_exe = root_ / "outside.exe";
  test::write_file(outside_exe, "not from the archive");
  const std::string exe_link_out = test::make_archive("zip", {test::symlink_entry("Korva.exe", outside_exe.string())});
  // Staging becomes the game folder by a rename: an absolute link into it would dangle once the old game is gone.
  const std::string exe_link_staged =
      test::make_archive("zip", {test::file_entry("bin/game", "real game", 0755),
                                 test::symlink_entry("Korva.exe", (staging() / "bin" / "game").string())});
  const std::string exe_link_dir =
      test::make_archive("zip", {test::dir_entry("bin/"), test::symlink_entry("Korva.exe", "bin")});
  const std::string archive_tgz = (launcher_dir() / "patches" / "2.0" / "korva-game.tar.gz").string();
  const std::string executable = (game_dir() / "Korva.exe").string();

  struct Case {
    std::string label;
    json manifest;
    std::string error;
    // Cases that name no code expect the general one; here only the digest mismatch has a code of
    // its own.
    util::ErrorCode code = util::ErrorCode::failed;
  };
  // All manifests are built before the first install runs, so each archive has its own path; a
  // shared one would serve only the body set last.
  const std::vector<Case> cases = {
      {"digest", wrong_digest, "Checksum mismatch for " + archive_tgz + ".", util::ErrorCode::checksum_mismatch},
      {"upper-case ZIP", manifest_for("2.0", "ZIP", good, "/upper"), "Unsupported game archive format: ZIP"},
      {"tgz", manifest_for("2.0", "tgz", good, "/tgz"), "Unsupported game archive format: tgz"},
      {"no top-level exe", manifest_for("2.0", "", no_exe, "/noexe"),
       "Patched game executable was not found at " + executable},
      {"hostile zip", manifest_for("2.0", "zip", hostile, "/hostile"), "invalid Zip archive: Invalid file path"},
      {"Korva.exe a directory", manifest_for("2.0", "", exe_dir, "/exedir"),
       "Patched game executable was not found at " + executable},
      {"Korva.exe a link outside", manifest_for("2.0", "zip", exe_link_out, "/exeout"),
       "Patched game executable was not found at " + executable},
      {"Korva.exe an absolute link into staging", manifest_for("2.0", "zip", exe_link_staged, "/exein"),
       "Patched game executable was not found at " + executable},
      {"Korva.exe a link to a directory", manifest_for("2.0", "zip", exe_link_dir, "/exelinkdir"),
       "Patched game executable was not found at " + executable},
      {"404",
       [&] {
         json missing = manifest_for("2.0", "", good, "/x");
         missing["artifacts"][0]["url"] = server_.url("/missing");
         return missing;
       }(),
       "Download failed with status 404 Not Found for " + server_.url("/missing")},
  };
  for (const auto& item : cases) {
    // Puts the old game back for every case, so that damage done by one cannot hide in the next.
    install_old_game();
    const auto done = install(item.manifest);
    ASSERT_FALSE(done) << item.label;
    EXPECT_EQ(done.error().text, item.error) << item.label;
    EXPECT_EQ(done.error().code, item.code) << item.label;
    EXPECT_EQ(test::read_file(game_dir() / "Korva.exe"), "old game") << item.label;
    EXPECT_EQ(test::read_file(game_dir() / ".korva-version"), "0.9") << item.label;
    // The format is judged only after the download, and a format that is not known is stored under
    // the tar.gz name. Staging has been created by then, but nothing has been unpacked into it.
    if (item.error.starts_with("Unsupported")) {
      // Comparing inside EXPECT_TRUE keeps a failure from printing the whole archive.
      EXPECT_TRUE(test::read_file(archive_tgz) == good) << item.label << ": downloaded to the tar.gz name";
      EXPECT_TRUE(fs::is_empty(staging())) << item.label;
    }
  }
  // The reason for a failure also has to reach the launcher log, with the command's name in front.
  EXPECT_NE(launcher_log().find("install_game_update failed: Patched game executable was not found at " + executable),
            std::string::npos);
}

TEST_F(InstallerTest, AFailedDownloadLeavesTheArchiveEmpty) {
  json manifest = manifest_for("3.0", "", "x");
  // The server stops after 20000 of 50000 bytes, so the stall limit ends the transfer.
  server_.route("/stall", {.body = std::string(50000, 's'), .stall_after = 20000});
  manifest["artifacts"][0]["url"] = server_.url("/stall");
  const auto done = install(manifest);
  ASSERT_FALSE(done);
  // None of the bytes that did arrive may stay in the file, where a half archive could be mistaken
  // for a finished download.
  EXPECT_EQ(test::read_file(launcher_dir() / "patches/3.0/korva-game.tar.gz"), "");
}

TEST_F(InstallerTest, UnusableVersionsAreRefusedBeforeAnythingIsCreated) {
  const std::string bytes = test::game_archive("tar.gz", "v");
  // The version becomes a folder name under patches. The list has an empty name, the two dot
  // names, both kinds of separator, a colon and a bar; each is refused on every system, also where
  // the system itself would allow it.
  for (const std::string version : {"", ".", "..", "../up", "a/b", "a\\b", "C:x", "bad|name"}) {
    const auto done = install(manifest_for(version, "", bytes));
    ASSERT_FALSE(done) << version;
    EXPECT_NE(done.error().text.find("cannot be used as a directory name"), std::string::npos) << done.error();
    EXPECT_FALSE(fs::exists(launcher_dir() / "patches")) << version;
    EXPECT_FALSE(fs::exists(root_ / "data" / "up")) << version;
  }
  // The refusal comes before any request to the server.
  EXPECT_EQ(server_.hits("/game"), 0);
}

TEST_F(InstallerTest, GameDirElsewhereKeepsDownloadsUnderTheDataFolder) {
  const fs::path elsewhere = root_ / "custom-game";
  // The variable moves only the game folder; patches stays in the launcher's data folder.
  env_.set("KORVA_GAME_DIR", elsewhere.string());
  test::write_file(elsewhere / "Korva.exe", "old");
  const auto done = install(manifest_for("4.0", "", test::game_archive("tar.gz", "v4")));
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->executable, (elsewhere / "Korva.exe").string());
  EXPECT_EQ(test::read_file(elsewhere / "Korva.exe"), "game v4");
  EXPECT_TRUE(fs::exists(launcher_dir() / "patches/4.0/korva-game.tar.gz"));
  EXPECT_FALSE(fs::exists(root_ / "patches"));

  // Written with a trailing separator, the old game still goes aside next to it, not into it.
  env_.set("KORVA_GAME_DIR", elsewhere.string() + "/");
  const auto again = install(manifest_for("4.1", "", test::game_archive("tar.gz", "v4.1"), "/v41"));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(test::read_file(elsewhere / "Korva.exe"), "game v4.1");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2)
      << "data and custom-game, nothing left aside";
}

#ifndef _WIN32  // a second file system at /dev/shm
TEST_F(InstallerTest, AFailedRenameMovesTheOldGameBack) {
  // A game directory on another file system cannot take the staged game by a rename.
  const fs::path other_volume = "/dev/shm";
  struct stat shm {};
  struct stat data {};
  // Two file systems are told apart by their device numbers. The test needs them to differ, or the
  // rename would simply succeed.
  if (::stat(other_volume.c_str(), &shm) != 0 || ::stat(root_.c_str(), &data) != 0 || shm.st_dev == data.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  // The name of the test's own folder is built in, so that runs with different folders do not meet
  // in /dev/shm.
  const fs::path elsewhere = other_volume / ("korva-test-game-" + root_.filename().string());
  env_.set("KORVA_GAME_DIR", elsewhere.string());
  test::write_file(elsewhere / "Korva.exe", "old game");
  const auto done = install(manifest_for("5.0", "", test::game_archive("tar.gz", "v5")));
  ASSERT_FALSE(done);
  // The old game moves aside within its own file system, which works. Bringing in the staged game
  // then crosses to another one and fails, so the first step has to be undone.
  EXPECT_EQ(done.error().text, "Invalid cross-device link (os error 18)");
  EXPECT_EQ(test::read_file(elsewhere / "Korva.exe"), "old game");
  // The staged game stays where it was, as the rename moved nothing.
  EXPECT_TRUE(fs::exists(staging() / "Korva.exe"));
  // This folder lies outside root_, so the test removes it itself.
  fs::remove_all(elsewhere);
}
#endif

TEST_F(InstallerTest, ASecondInstallWaitsAndAnswersFromTheMarker) {
  const json manifest = manifest_for("6.0", "", test::game_archive("tar.gz", "v6"));
  // Replaces the route that manifest_for() has just set up with a gated one. The bytes have to be
  // the same, or the digest in the manifest would not match.
  server_.route("/game", {.body = test::game_archive("tar.gz", "v6"), .gated = true});
  // The download hangs at the gate for as long as the test needs, so the usual stall limit applies.
  const auto install_waiting = [&] { return install_game(app_, *decode_release_manifest(manifest)); };
  auto first = std::async(std::launch::async, install_waiting);
  // A request at the server means that the first install already holds the lock, so the second is
  // certain to come after it.
  ASSERT_TRUE(test::eventually([&] { return server_.hits("/game") == 1; }));
  auto second = std::async(std::launch::async, install_waiting);
  // Each install logs this line before it takes the lock, so two of them show that the second has
  // got that far.
  ASSERT_TRUE(test::eventually([&] {
    const auto lines = log_messages(launcher_log());
    return std::ranges::count(lines, std::string("waiting for game installer lock")) == 2;
  }));
  // The gate may open only now. Earlier, the first install could finish before the second began,
  // and nothing would have waited.
  server_.open_gate();
  const auto one = first.get();
  const auto two = second.get();
  ASSERT_TRUE(one) << one.error();
  ASSERT_TRUE(two) << two.error();
  // The second install looks at the marker after it gets the lock, finds the version just
  // installed and does not download.
  EXPECT_EQ(server_.hits("/game"), 1);
  EXPECT_NE(launcher_log().find("game already installed version=6.0"), std::string::npos);
}

TEST_F(InstallerTest, ASecondProcessWaitsForTheFirstAndAnswersFromTheMarker) {
  const json manifest = manifest_for("6.5", "zip", test::game_archive("zip", "v6.5"));
  server_.route("/game", {.body = test::game_archive("zip", "v6.5"), .gated = true});
  const fs::path args = root_ / "args.json";
  const fs::path out = root_ / "out.json";
  // The command line tool takes the same arguments as the bridge, an object with the manifest
  // under its name.
  test::write_file(args, json({{"manifest", manifest}}).dump());
  // The download here hangs at the gate for as long as the test needs.
  auto here = std::async(std::launch::async, [&] { return install_game(app_, *decode_release_manifest(manifest)); });
  // The install in this process must hold the lock before the other process starts, or the roles
  // could be reversed.
  ASSERT_TRUE(test::eventually([&] { return server_.hits("/game") == 1; }));
  const std::string command = test::redirected_command(KORVA_TEST_BRIDGE_CLI, "install_game_update -", args, out);
  auto other = std::async(std::launch::async, [&] { return std::system(command.c_str()); });
  // Both processes write to the same launcher log, so the line from the other one can be counted
  // here.
  ASSERT_TRUE(test::eventually([&] {
    const auto lines = log_messages(launcher_log());
    return std::ranges::count(lines, std::string("waiting for game installer lock")) == 2;
  }));
  // Give the other process time to reach the lock, where it must stay while the download hangs.
  std::this_thread::sleep_for(200ms);
  // Still one while the gate is shut: a lock known only within one process would have let the
  // other in, and there would be two.
  EXPECT_EQ(std::ranges::count(log_messages(launcher_log()), std::string("acquired game installer lock")), 1);
  // Has to come before the calls to get(), which would otherwise wait for a download that cannot
  // go on.
  server_.open_gate();
  const auto mine = here.get();
  ASSERT_TRUE(mine) << mine.error();
  ASSERT_EQ(other.get(), 0);
  // The other process reports the installed version as a normal success, although it did none of
  // the work.
  EXPECT_EQ(json::parse(test::read_file(out))["version"], "6.5");
  EXPECT_EQ(server_.hits("/game"), 1);
  EXPECT_NE(launcher_log().find("game already installed version=6.5"), std::string::npos);
  EXPECT_EQ(test::read_file(game_dir() / "Korva.exe"), "game v6.5");
}

TEST_F(InstallerTest, AGameLeftAsideByAKillIsPutBackFirst) {
  // Killed between the two renames: no game directory, the old game beside it.
  const fs::path aside = launcher_dir() / ".game.korva-previous";
  test::write_file(aside / "Korva.exe", "old game");
  test::write_file(aside / ".korva-version", "0.9");
  // Asks for the very version that was set aside. The old game therefore has to be put back before
  // the marker is read, or it would be downloaded again.
  const auto same = install(manifest_for("0.9", "", test::game_archive("tar.gz", "v0.9")));
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(server_.hits("/game"), 0) << "the restored game is the wanted version: no download";
  EXPECT_EQ(test::read_file(game_dir() / "Korva.exe"), "old game");
  EXPECT_FALSE(fs::exists(aside));
  EXPECT_NE(launcher_log().find("restored the previous game from " + aside.string() + " to " + game_dir().string()),
            std::string::npos);

  // With a game directory in place, a stale aside copy is left for the next swap to clear.
  test::write_file(aside / "Korva.exe", "stale");
  const auto again = install(manifest_for("0.9", "", test::game_archive("tar.gz", "v0.9")));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(test::read_file(game_dir() / "Korva.exe"), "old game");
}

// The marker already holds 0.9, the version asked for, but the artifact is chosen first and there
// is none for windows. Being installed does not hide a manifest that offers nothing usable.
TEST_F(InstallerTest, NoArtifactFailsEvenWhenTheVersionIsInstalled) {
  install_old_game();
  const json manifest = {
      {"gameVersion", "0.9"},
      {"artifacts", json::array({{{"platform", "linux"}, {"kind", "game"}, {"url", "u"}, {"sha256", "s"}}})}};
  const auto done = call(manifest);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text, "No game artifact for windows");
}

TEST_F(InstallerTest, BadManifestsAreRefusedBeforeTheInstallerRuns) {
  // The version is a number where a string is required, so the arguments fail to decode in the
  // bridge.
  const auto done = call({{"gameVersion", 5}, {"artifacts", json::array()}});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text,
            "invalid args `manifest` for command `install_game_update`: gameVersion: invalid type: integer `5`, "
            "expected a string");
  // The installer logs the request as its first step, so the absence of a log file shows that it
  // was never entered.
  EXPECT_FALSE(fs::exists(logs_dir() / "korva-launcher.log"));
}

TEST_F(InstallerTest, AMarkerLinkInTheArchiveIsReplacedNotWrittenThrough) {
  const fs::path victim = root_ / "victim.txt";
  test::write_file(victim, "keep me");
  // The archive brings its own link under the marker's name, pointing to a file outside the game.
  // Writing the marker by opening that name would overwrite the file, so the link has to be
  // replaced.
  const std::string bytes = test::make_archive(
      "zip", {test::file_entry("Korva.exe", "exe", 0755), test::symlink_entry(".korva-version", victim.string())});
  const auto done = install(manifest_for("7.0", "zip", bytes));
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(test::read_file(victim), "keep me");
  EXPECT_EQ(test::read_file(game_dir() / ".korva-version"), "7.0");
}

TEST_F(InstallerTest, TheBridgeCliInstallsAndThenAnswersFromTheMarker) {
  const json manifest = manifest_for("8.0", "zip", test::game_archive("zip", "v8"));
  const fs::path args = root_ / "args.json";
  const fs::path out = root_ / "out.json";
  test::write_file(args, json({{"manifest", manifest}}).dump());
  const std::string command = test::redirected_command(KORVA_TEST_BRIDGE_CLI, "install_game_update -", args, out);
  const json expected = {{"version", "8.0"}, {"executable", (game_dir() / "Korva.exe").string()}};
  // Each turn is a new process, so the second can know of the first only through the files on
  // disk. One hit on the server for both turns shows that the marker was enough.
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(std::system(command.c_str()), 0) << "call " << call;
    EXPECT_EQ(json::parse(test::read_file(out)), expected) << "call " << call;
  }
  EXPECT_EQ(server_.hits("/game"), 1);
  EXPECT_NE(launcher_log().find("game already installed version=8.0"), std::string::npos);
}

// A run that ends normally leaves the lock usable. One that is left by a PanicUnwind breaks it,
// and the exception still reaches the caller.
TEST(InstallerLockTest, AFaultWhileHeldBreaksTheLockForGood) {
  InstallerLock lock;
  EXPECT_TRUE(lock.run([] { return std::expected<InstalledGame, std::string>(InstalledGame{"1", "x"}); }));
  EXPECT_THROW(lock.run([]() -> std::expected<InstalledGame, std::string> { throw PanicUnwind{}; }), PanicUnwind);
  EXPECT_TRUE(lock.is_broken());
  // Trying twice shows that a refusal does not reset the lock. The work passed in would succeed,
  // so the error can only come from the lock.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto refused = lock.run([] { return std::expected<InstalledGame, std::string>(InstalledGame{"1", "x"}); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "Game installer lock was poisoned.");
  }
}

}  // namespace
}  // namespace korva::install
