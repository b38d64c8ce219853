/*
 * Checks the launcher log and the game logs in a temporary data folder: what gets created, how
 * text is appended and how failures are told. The tests pass app_ to the log functions and read
 * the files back through the fixture. Calls that return a path or a file carry the failure as
 * text, while append_launcher_log drops its message quietly.
 */
#include "logs/launcher_log.hpp"
#include "platform/files.hpp"
#include "support/temp_env.hpp"

namespace korva::logs {
namespace {

using test::TempDataTest;

TEST_F(TempDataTest, LogPathCreatesTheFolderButNotTheFile) {
  auto path = launcher_log_path(app_);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (logs_dir() / "korva-launcher.log").string());
  EXPECT_TRUE(std::filesystem::is_directory(logs_dir()));
  EXPECT_FALSE(std::filesystem::exists(logs_dir() / "korva-launcher.log"));
}

// The break inside the second message is kept, so two appends read back as three messages. The
// last two checks pin one newline after each append: the file ends with one and has no empty line.
TEST_F(TempDataTest, AppendsKeepEarlierLinesAndWriteMessagesAsIs) {
  append_launcher_log(app_, "first");
  append_launcher_log(app_, "second\nwith a break");
  EXPECT_EQ(test::log_messages(launcher_log()), (std::vector<std::string>{"first", "second", "with a break"}));
  EXPECT_EQ(launcher_log().back(), '\n');
  EXPECT_EQ(launcher_log().find("\n\n"), std::string::npos);
}

TEST_F(TempDataTest, GameLogsAppendAcrossOpens) {
  // The file is opened anew for each text, so the second open must neither truncate the first
  // run's output nor write over it.
  for (const char* text : {"run one\n", "run two\n"}) {
    auto file = open_game_log(app_, "korva-game-client.stdout.log");
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(platform::write_once(*file, text));
  }
  EXPECT_EQ(test::read_file(logs_dir() / "korva-game-client.stdout.log"), "run one\nrun two\n");
}

TEST_F(TempDataTest, UnwritableLogFolderIsReportedAndAppendsAreDropped) {
  // A file named "logs" stands where the folder must go.
  test::write_file(launcher_dir() / "logs", "not a folder");
  const auto dir = launcher_log_dir(app_);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), test::os_text(17, 183));
  // The path and game log calls must hand on the folder's error unchanged, without adding a prefix
  // of their own.
  EXPECT_EQ(launcher_log_path(app_), std::unexpected(dir.error()));
  EXPECT_NO_THROW(append_launcher_log(app_, "dropped"));
  EXPECT_EQ(test::read_file(launcher_dir() / "logs"), "not a folder");
  EXPECT_EQ(open_game_log(app_, "korva-game-host.stdout.log").error(), dir.error());
}

TEST_F(TempDataTest, UnopenableGameLogNamesThePath) {
  // A directory under the log's own name makes the open itself fail while the folder above it is
  // fine, which is the case where the error names the full path.
  std::filesystem::create_directories(logs_dir() / "korva-game-host.stdout.log");
  const auto file = open_game_log(app_, "korva-game-host.stdout.log");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Could not open game log " + (logs_dir() / "korva-game-host.stdout.log").string() + ": " +
                              test::os_text(21, 5));
}

#ifndef _WIN32  // Windows always has its known folder
TEST_F(TempDataTest, NoFolderVariableMeansUnknownPath) {
  env_.unset("XDG_DATA_HOME");
  env_.unset("HOME");
  EXPECT_EQ(launcher_log_path(app_), std::unexpected(std::string("unknown path")));
}
#endif

}  // namespace
}  // namespace korva::logs
