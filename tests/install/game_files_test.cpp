/*
 * Checks the record of installed files through its whole life: an install writes it, a verify pass
 * compares the game folder with it, and a repair installs the same version again. Most tests
 * install a two-file game from a local server, change something on disk and compare the report
 * with what was changed. Verifying only reports; the folder is mended by forgetting the installed
 * version and then installing again. The tests with unusable records write the record by hand,
 * because an install would not produce such content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "install/digest.hpp"
#include "install/game_files.hpp"
#include "install/installer.hpp"
#include "support/archives.hpp"
#include "support/temp_env.hpp"
#include "support/test_server.hpp"

namespace korva::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The server lives as long as the test, so its hit counts add up over every install that the test
// makes.
class GameFilesTest : public test::TempDataTest {
 protected:
  [[nodiscard]] fs::path game_dir() const { return launcher_dir() / "game"; }
  [[nodiscard]] fs::path record() const { return game_dir() / kFileRecordName; }

  // Installs "1.0" from a tar.gz holding Korva.exe ("game v1") and Data/level.bin ("level of v1").
  void install_v1() {
    // The digest in the manifest is taken from these bytes. A test that installs twice relies on
    // both calls building identical archives, or the archive kept from the first install would no
    // longer match.
    const std::string bytes = test::game_archive("tar.gz", "v1");
    server_.route("/game", {.body = bytes});
    const json manifest = {{"gameVersion", "1.0"},
                           {"artifacts", json::array({{{"platform", "windows"},
                                                       {"kind", "game"},
                                                       {"url", server_.url("/game")},
                                                       {"sha256", sha256_hex(bytes)}}})}};
    InstallOptions options;
    // A transfer that hangs fails after 300 ms instead of holding up the test.
    options.http.stall_limit = 300ms;
    auto installed = install_game(app_, *decode_release_manifest(manifest), options);
    ASSERT_TRUE(installed) << installed.error();
  }

  test::TestServer server_;
};

TEST_F(GameFilesTest, AnInstallRecordsEveryFileAndVerifiesClean) {
  install_v1();
  // Comparing parsed JSON ignores spacing and key order but not the order of the array, so the
  // files must be listed with Data/level.bin before Korva.exe.
  const json written = json::parse(test::read_file(record()));
  EXPECT_EQ(written, json::parse(R"({"version": "1.0", "files": [
      {"path": "Data/level.bin", "size": 11, "sha256": ")" +
                                 sha256_hex("level of v1") + R"("},
      {"path": "Korva.exe", "size": 7, "sha256": ")" +
                                 sha256_hex("game v1") + R"("}]})"));
  // Written beside the marker in one piece: nothing of the write is left behind.
  EXPECT_FALSE(fs::exists(fs::path(record()) += ".new"));

  std::vector<VerifyProgress> heard;
  auto report = verify_game_files(
      app_, [&heard](const VerifyProgress& progress) { heard.push_back(progress); }, 0ms);
  ASSERT_TRUE(report) << report.error();
  // The version marker and the record itself also lie in the game folder, yet they are neither
  // counted as files nor listed as extra. Comparing text fixes the key order as well.
  EXPECT_EQ(to_json(*report).dump(), R"({"recorded":true,"files":2,"missing":[],"changed":[],"extra":[]})");
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(heard.back().finished);
  // 11 bytes of "level of v1" and 7 bytes of "game v1" make 18.
  EXPECT_EQ(heard.back().bytes_done, 18U);
  EXPECT_EQ(heard.back().bytes_expected, 18U);
  EXPECT_EQ(heard.back().files_done, 2U);
}

TEST_F(GameFilesTest, VerifyFindsDamage) {
  // Each case damages a fresh install and names the paths expected in each list of the report. A
  // path belongs to one list only: a file replaced by something else is changed, not missing.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::vector<std::string> missing, changed, extra;
  };
  const std::vector<Case> cases = {
      {"same size, other bytes",
       [](const fs::path& game) { test::write_file(game / "Data/level.bin", "level of v2"); },
       {},
       {"Data/level.bin"},
       {}},
      {"truncated", [](const fs::path& game) { test::write_file(game / "Korva.exe", ""); }, {}, {"Korva.exe"}, {}},
      {"deleted", [](const fs::path& game) { fs::remove(game / "Data/level.bin"); }, {"Data/level.bin"}, {}, {}},
      {"a folder where a file was",
       [](const fs::path& game) {
         // The file has to go first, since a directory cannot be created under a name that is
         // taken.
         fs::remove(game / "Korva.exe");
         fs::create_directory(game / "Korva.exe");
       },
       {},
       {"Korva.exe"},
       {}},
      {"an extra file, even one named like the record deeper down",
       [](const fs::path& game) {
         test::write_file(game / "Data/mod.pak", "mod");
         // The record is left out of the extras only at the top of the game folder; the same name
         // inside Data is an ordinary file. The expected list is in sorted order.
         test::write_file(game / "Data" / kFileRecordName, "{}");
       },
       {},
       {},
       {"Data/.korva-files.json", "Data/mod.pak"}},
#ifndef _WIN32
      {"the folder above a file is a link out of the game",
       [](const fs::path& game) {
         // The files reached through the link have the recorded size and bytes, so reading them
         // would find nothing wrong. Data/level.bin must count as changed because the way to it
         // leaves the game folder.
         const fs::path outside = game.parent_path() / "outside";
         fs::remove_all(outside);
         fs::rename(game / "Data", outside);
         fs::create_directory_symlink(outside, game / "Data");
       },
       {},
       {"Data/level.bin"},
       {}},
      {"a link to a device in place of a file",
       [](const fs::path& game) {
         // Reading /dev/zero never reaches an end, so the verify pass has to see that this is no
         // regular file before it reads.
         fs::remove(game / "Data/level.bin");
         fs::create_symlink("/dev/zero", game / "Data/level.bin");
       },
       {},
       {"Data/level.bin"},
       {}},
#endif
      {"all at once",
       [](const fs::path& game) {
         fs::remove(game / "Korva.exe");
         test::write_file(game / "Data/level.bin", "edited");
         test::write_file(game / "notes.txt", "mine");
       },
       {"Korva.exe"},
       {"Data/level.bin"},
       {"notes.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the folder takes the version marker with it, so install_v1() unpacks again instead
    // of answering that the game is installed. remove_all deletes a link itself and not what it
    // points to.
    fs::remove_all(game_dir());
    install_v1();
    c.damage(game_dir());
    auto report = verify_game_files(app_);
    ASSERT_TRUE(report) << report.error();
    EXPECT_TRUE(report->recorded);
    // The count comes from the record, so it stays 2 even when a recorded file is gone.
    EXPECT_EQ(report->files, 2U);
    EXPECT_EQ(report->missing, c.missing);
    EXPECT_EQ(report->changed, c.changed);
    EXPECT_EQ(report->extra, c.extra);
    // Extras are reported, never deleted.
    for (const auto& extra : c.extra) EXPECT_TRUE(fs::exists(game_dir() / extra)) << extra;
  }
}

// A missing or unreadable record is not an error: the report succeeds with recorded set to false
// and empty lists. Korva.exe is on disk but is not called extra, since there is nothing to compare
// it with.
TEST_F(GameFilesTest, WithoutAUsableRecordOnlyARepairHelps) {
  const std::vector<std::pair<const char*, const char*>> records = {
      {"installed before records were kept", nullptr},
      {"not JSON", "{\"files\": [tru"},
      {"a size that is no count", R"({"files": [{"path": "Korva.exe", "size": -1, "sha256": "00"}]})"},
  };
  for (const auto& [name, text] : records) {
    SCOPED_TRACE(name);
    test::write_file(game_dir() / "Korva.exe", "old game");
    test::write_file(game_dir() / ".korva-version", "0.9");
    // Clears the record of the previous turn; the nullptr case then runs without one.
    fs::remove(record());
    if (text != nullptr) test::write_file(record(), text);
    auto report = verify_game_files(app_);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(to_json(*report).dump(), R"({"recorded":false,"files":0,"missing":[],"changed":[],"extra":[]})");
  }
}

TEST_F(GameFilesTest, ARecordThatIsNoFileOrTooLongIsNotRead) {
  install_v1();
  const fs::path record = game_dir() / kFileRecordName;
  const std::string entry = R"({"path":"Korva.exe","size":7,"sha256":")" + std::string(64, '0') + R"("},)";
  std::string huge = R"({"files":[)";
  while (huge.size() <= (std::size_t{8} << 20U)) huge += entry;
  // Drops the last comma so that the text is valid JSON. Its length, just over 8 MiB (8388608
  // bytes), is then the only reason to refuse it.
  huge.pop_back();
  huge += "]}";
  test::write_file(record, huge);
  auto report = verify_game_files(app_);
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(report->recorded) << "a record past the bound is refused before it is read";
#ifndef _WIN32
  // A FIFO in the record's place would block a reader for ever; it is not opened at all.
  fs::remove(record);
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
  report = verify_game_files(app_);
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(report->recorded);
#endif
}

// Unlike a record that cannot be read, one that names a path outside the game fails the whole
// verify pass.
TEST_F(GameFilesTest, ARecordNamingAPathOutsideTheGameIsRefused) {
  // The file exists and has the 7 bytes the record claims, so neither absence nor size can explain
  // the refusal.
  test::write_file(launcher_dir() / "secret", "outside");
  test::write_file(record(), R"({"files": [{"path": "../secret", "size": 7, "sha256": "00"}]})");
  auto report = verify_game_files(app_);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), "The record of installed files names an invalid path: ../secret");
}

TEST_F(GameFilesTest, TheRecordReplacesAStaleWriteAndALinkWithoutWritingThroughIt) {
  test::write_file(game_dir() / "Korva.exe", "game");
  // A write cut short by a kill, and a link at the record's name pointing elsewhere.
  test::write_file(fs::path(record()) += ".new", "half a rec");
  test::write_file(launcher_dir() / "elsewhere", "untouched");
  std::error_code linked;
  // The error_code overload lets the test go on where links may not be created; the checks on the
  // link then hold without proving anything.
  fs::create_symlink(launcher_dir() / "elsewhere", record(), linked);

  // The new record has to take the place of the link itself. Opening the name for writing would
  // follow the link and overwrite "elsewhere".
  ASSERT_TRUE(write_file_record(game_dir(), "2.0", {{"Korva.exe", 4, sha256_hex("game")}}));
  EXPECT_EQ(json::parse(test::read_file(record()))["version"], "2.0");
  EXPECT_FALSE(fs::is_symlink(record()));
  EXPECT_EQ(test::read_file(launcher_dir() / "elsewhere"), "untouched");
  EXPECT_FALSE(fs::exists(fs::path(record()) += ".new"));
  // Reading the record back shows that the entry passed in by hand has the form that the verify
  // pass expects.
  auto report = verify_game_files(app_);
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->recorded);
  EXPECT_TRUE(report->changed.empty() && report->missing.empty());
}

TEST_F(GameFilesTest, RepairReinstallsTheSameVersion) {
  install_v1();
  test::write_file(game_dir() / "Data/level.bin", "damaged");
  // Only the marker goes. Without it the next install cannot answer "already installed" and has to
  // unpack again, while the game files stay where they are.
  ASSERT_TRUE(forget_installed_version(app_));
  EXPECT_FALSE(fs::exists(game_dir() / ".korva-version"));
  EXPECT_EQ(test::read_file(game_dir() / "Korva.exe"), "game v1");  // still playable meanwhile

  install_v1();
  // The archive downloaded the first time is checked again and unpacked; nothing is fetched.
  EXPECT_EQ(server_.hits("/game"), 1);
  EXPECT_NE(launcher_log().find("game archive already downloaded; checking it again"), std::string::npos);
  EXPECT_EQ(test::read_file(game_dir() / "Data/level.bin"), "level of v1");
  auto report = verify_game_files(app_);
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->changed.empty() && report->missing.empty() && report->extra.empty());
}

}  // namespace
}  // namespace korva::install
