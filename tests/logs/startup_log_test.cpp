/*
 * Checks the startup log, which finds its folder from environment variables and not from an app
 * object. The tests change those variables through env_, append, and read the file back, since
 * append_startup_log reports nothing itself. They cover the fallback between variables, existing
 * content, parallel writers and a file that cannot be opened.
 */
#include <regex>
#include <set>
#include <thread>

#include "logs/startup_log.hpp"
#include "platform/utf8.hpp"
#include "support/temp_env.hpp"

namespace korva::logs {
namespace {

using test::TempDataTest;

class StartupLogTest : public TempDataTest {
 protected:
  [[nodiscard]] std::filesystem::path file() const { return logs_dir() / "korva-launcher-startup.log"; }
};

#ifndef _WIN32  // the POSIX variables; Windows reads LOCALAPPDATA (its own cases)
// With neither variable set there is no path, and the append must leave the disk alone instead of
// picking a folder of its own.
TEST_F(StartupLogTest, WritesNothingWithoutAFolderVariable) {
  env_.unset("XDG_DATA_HOME");
  env_.unset("HOME");
  EXPECT_EQ(startup_log_path(), std::nullopt);
  append_startup_log("process starting");
  EXPECT_FALSE(std::filesystem::exists(root_ / "data"));
}

// With only HOME set, the log goes below .local/share in that folder, and the missing folders are
// created on the way.
TEST_F(StartupLogTest, FallsBackToHome) {
  env_.unset("XDG_DATA_HOME");
  env_.set("HOME", (root_ / "home").string());
  append_startup_log("process starting");
  const auto text = test::read_file(root_ / "home/.local/share/com.korva.launcher/logs/korva-launcher-startup.log");
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[\d+\] process starting\n)"))) << text;
}
#endif

TEST_F(StartupLogTest, CreatesFoldersAndKeepsExistingContent) {
  append_startup_log("first");
  ASSERT_TRUE(std::filesystem::exists(file()));
  // The added line has no time stamp, as if typed into the file by hand. Finding it between
  // "first" and "second" shows that an append neither truncates nor rewrites what is there.
  test::write_file(file(), test::read_file(file()) + "kept by hand\n");
  append_startup_log("second");
  EXPECT_EQ(test::log_messages(test::read_file(file())), (std::vector<std::string>{"first", "kept by hand", "second"}));
}

TEST_F(StartupLogTest, ReadsTheVariableAfreshOnEveryAppend) {
  append_startup_log("one");
  // A path remembered from the first append would send "two" to the old file, so both files are
  // checked.
  env_.set(test::kStartupLogVariable, platform::path_to_utf8(root_ / "elsewhere"));
  append_startup_log("two");
  EXPECT_EQ(test::log_messages(test::read_file(file())), std::vector<std::string>{"one"});
  EXPECT_EQ(test::log_messages(test::read_file(root_ / "elsewhere/com.korva.launcher/logs/korva-launcher-startup.log")),
            std::vector<std::string>{"two"});
}

TEST_F(StartupLogTest, SimultaneousAppendsNeverOverwriteEachOther) {
  if (test::under_wine())
    GTEST_SKIP() << "Wine emulates append-only writes with a seek and a write, which can interleave";
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  {
    // The threads join in their destructors, so leaving this block waits for every writer before
    // the file is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop changes t while earlier threads
      // are still running.
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i)
          append_startup_log("thread " + std::to_string(t) + " line " + std::to_string(i));
      });
    }
  }
  const auto messages = test::log_messages(test::read_file(file()));
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kLines));
  std::set<std::string> unique(messages.begin(), messages.end());
  EXPECT_EQ(unique.size(), messages.size());
}

TEST_F(StartupLogTest, UnopenableFileIsSilentlySkipped) {
  // A directory where the file should be makes every open fail; the append must not throw.
  std::filesystem::create_directories(file());
  EXPECT_NO_THROW(append_startup_log("lost"));
  EXPECT_TRUE(std::filesystem::is_directory(file()));
}

}  // namespace
}  // namespace korva::logs
