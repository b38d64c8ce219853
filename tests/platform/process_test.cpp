/*
 * Checks spawn_detached by starting a helper program that records its arguments and working
 * folder. The fixture passes the record's path through ARGV_CHILD_OUT. Because the call returns
 * without waiting for the child to finish, the tests poll until the record appears. Start failures
 * must come back to the caller as system error texts, and finished children must not linger in the
 * process table.
 */
#include <dirent.h>
#include <unistd.h>

#include <fstream>

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "support/temp_env.hpp"

namespace korva::platform {
namespace {

using test::TempDataTest;

class SpawnTest : public TempDataTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, as root_ is used right after it.
    TempDataTest::SetUp();
    out_ = root_ / "argv.bin";
    env_.set("ARGV_CHILD_OUT", out_.string());
  }
  std::filesystem::path out_;
};

TEST_F(SpawnTest, EveryArgumentReachesTheChildExactly) {
  // These would change if the arguments passed through a shell or were joined into one string:
  // empty text, spaces, quotes, trailing backslashes, variables and line breaks.
  const std::vector<std::string> args = {
      "plain",       "with space", "",     "\"quoted\"", "back\\slash\\", "trailing\\\\", "tab\there",
      "näme ✓ 名前", "$HOME",      "`id`", "a;b|c&d",    "'single'",      "-authToken",   "line\nbreak"};
  auto out = open_append(root_ / "child.out");
  ASSERT_TRUE(out);
  // The same open file serves as the child's output and error stream, so both lines are expected
  // in child.out.
  auto pid = spawn_detached({KORVA_TEST_ARGV_CHILD, args, root_, &*out, &*out});
  ASSERT_TRUE(pid) << pid.error();
  EXPECT_GT(*pid, 0U);
  ASSERT_TRUE(test::eventually([&] { return test::read_child_runs(out_).size() == 1; }));
  const auto run = test::read_child_runs(out_).front();
  EXPECT_EQ(run.args, args);
  EXPECT_EQ(std::filesystem::path(run.cwd), std::filesystem::canonical(root_));
  // The output is polled separately because the argument record may be complete before these lines
  // have been written.
  ASSERT_TRUE(
      test::eventually([&] { return test::read_file(root_ / "child.out") == "argv child ran\nargv child stderr\n"; }));
}

TEST_F(SpawnTest, StartFailuresReadAsOsErrors) {
  struct Case {
    std::filesystem::path program;
    std::string text;
  };
  // The second program is a directory, which exists but cannot be executed, so it gives a
  // different error from the missing one.
  const std::vector<Case> cases = {
      {root_ / "missing-program", "No such file or directory (os error 2)"},
      {root_, "Permission denied (os error 13)"},
  };
  // Repeated, because the failure report races the pid report when both share one channel.
  for (int round = 0; round < 25; ++round) {
    for (const auto& [program, text] : cases) {
      auto pid = spawn_detached({program, {"-x"}, root_, nullptr, nullptr});
      ASSERT_FALSE(pid) << program;
      ASSERT_EQ(pid.error(), text) << program << " round " << round;
    }
  }
}

TEST_F(SpawnTest, MissingWorkingDirectoryFailsTheStart) {
  // The program itself exists here, so the error can only come from the working folder.
  auto pid = spawn_detached({KORVA_TEST_ARGV_CHILD, {}, root_ / "nowhere", nullptr, nullptr});
  ASSERT_FALSE(pid);
  EXPECT_EQ(pid.error(), "No such file or directory (os error 2)");
}

// Children of this process in the zombie state, read from /proc.
int zombie_children() {
  int zombies = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  const std::string parent = std::to_string(::getpid());
  while (const dirent* entry = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    // Skips entries without a readable stat file, such as /proc/uptime, and processes that ended
    // after the listing was read.
    if (!std::getline(stat, line)) continue;
    // The program name stands in parentheses and may itself contain spaces or a ')', so the last
    // one is searched for. From "42 (a) b) Z 7" the text after it is "Z 7", giving state Z and
    // parent 7.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    std::string ppid;
    fields >> state >> ppid;
    if (ppid == parent && state == "Z") ++zombies;
  }
  ::closedir(proc);
  return zombies;
}

TEST_F(SpawnTest, FinishedChildrenLeaveNoZombie) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(spawn_detached({KORVA_TEST_ARGV_CHILD, {"run"}, root_, nullptr, nullptr}));
  }
  ASSERT_TRUE(test::eventually([&] { return test::read_child_runs(out_).size() == 3; }));
  // A child writes its record while still alive, so it needs a moment to exit and be reaped before
  // zombies are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(zombie_children(), 0);
}

}  // namespace
}  // namespace korva::platform
