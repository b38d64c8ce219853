// What only Windows does: wide command lines read back by a real child, the system's error codes,
// the known folder and LOCALAPPDATA, sharing of the log file, the data-folder override.
#include <windows.h>

#include <fstream>
#include <regex>

#include "logs/startup_log.hpp"
#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/secrets.hpp"
#include "platform/utf8.hpp"
#include "support/temp_env.hpp"

namespace korva::platform {
namespace {

using test::TempDataTest;
namespace fs = std::filesystem;

// The code at the end of an OS error text: Wine's descriptions differ from Windows' own words.
std::string code_of(const std::string& text) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(R"(\(os error (\d+)\)$)")) ? match[1].str() : "none: " + text;
}

class WindowsSpawnTest : public TempDataTest {
 protected:
  void SetUp() override {
    TempDataTest::SetUp();
    out_ = root_ / "argv.bin";
    env_.set("ARGV_CHILD_OUT", path_to_utf8(out_));
  }
  fs::path out_;
};

TEST_F(WindowsSpawnTest, EveryArgumentSurvivesTheCommandLineRules) {
  // Each element must come back exactly as CommandLineToArgvW splits our quoted command line.
  const std::vector<std::string> args = {"plain",
                                         "with space",
                                         "",
                                         "\"quoted\"",
                                         "in \"the\" middle",
                                         "back\\slash\\",
                                         "trailing\\\\",
                                         "ends in quote\\\"",
                                         "tab\there",
                                         "näme ✓ 名前",
                                         "%PATH%",
                                         "a&b|c^d<e>f",
                                         "-authToken",
                                         "\\\\server\\share",
                                         "C:\\Program Files\\Korva\\"};
  auto out = open_append(root_ / "child.out");
  ASSERT_TRUE(out) << out.error();
  const fs::path cwd = root_ / "wörk dir";
  fs::create_directories(cwd);
  auto pid = spawn_detached({path_from_utf8(KORVA_TEST_ARGV_CHILD), args, cwd, &*out, &*out});
  ASSERT_TRUE(pid) << pid.error();
  ASSERT_TRUE(test::eventually([&] { return test::read_child_runs(out_).size() == 1; }));
  const auto run = test::read_child_runs(out_).front();
  EXPECT_EQ(run.args, args);
  EXPECT_TRUE(fs::equivalent(path_from_utf8(run.cwd), cwd)) << run.cwd;
  ASSERT_TRUE(test::eventually([&] {
    return test::read_file(root_ / "child.out") == "argv child ran\nargv child stderr\n";
  })) << test::read_file(root_ / "child.out");
}

TEST_F(WindowsSpawnTest, RealFailuresCarryTheSystemsCode) {
  // A missing program (2), a folder that does not exist (3), a folder given as the program (5).
  auto missing = spawn_detached({root_ / "missing.exe", {}, root_, nullptr, nullptr});
  ASSERT_FALSE(missing);
  EXPECT_EQ(code_of(missing.error()), "2") << missing.error();
  auto no_folder = open_append(root_ / "no" / "such" / "korva.log");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(code_of(no_folder.error()), "3") << no_folder.error();
  auto folder = spawn_detached({root_, {}, root_, nullptr, nullptr});
  ASSERT_FALSE(folder);
  EXPECT_EQ(code_of(folder.error()), test::under_wine() ? "6" : "5") << folder.error();
  EXPECT_EQ(code_of(os_error_text(Failure::is_directory)), "336");
  EXPECT_EQ(code_of(os_error_text(Failure::too_many_links)), "1921");
}

TEST_F(TempDataTest, LogFileIsSharedBetweenHandles) {
  const fs::path log = root_ / "shared ✓.log";
  auto first = open_append(log);
  auto second = open_append(log);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(write_once(*first, "one\n"));
  EXPECT_TRUE(write_once(*second, "two\n"));
  EXPECT_TRUE(write_once(*first, "three\n"));
  // Readers and deleters are let in while both handles stay open.
  EXPECT_EQ(test::read_file(log), "one\ntwo\nthree\n");
  EXPECT_TRUE(platform::remove_all(log));
  *first = File();
  *second = File();
  EXPECT_FALSE(path_exists(log));
}

TEST_F(TempDataTest, StartupLogFollowsLocalAppData) {
  env_.set("LOCALAPPDATA", path_to_utf8(root_ / "lad ✓"));
  logs::append_startup_log("process starting");
  const auto text = test::read_file(root_ / "lad ✓" / "com.korva.launcher" / "logs" / "korva-launcher-startup.log");
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[\d+\] process starting\n)"))) << text;

  for (const char* value : {"", "relative\\folder"}) {
    env_.set("LOCALAPPDATA", value);
    EXPECT_EQ(logs::startup_log_path(), std::nullopt) << value;
  }
  env_.unset("LOCALAPPDATA");
  EXPECT_EQ(logs::startup_log_path(), std::nullopt);
}

TEST_F(TempDataTest, DataFolderIsTheKnownFolderUnlessOverridden) {
  EXPECT_EQ(local_app_data_dir(), root_ / "data");
  env_.set(test::kDataHomeVariable, "relative");
  const auto known = local_app_data_dir();
  ASSERT_TRUE(known) << known.error();
  EXPECT_TRUE(known->is_absolute());
  // The known folder answers whatever the environment says.
  env_.set("LOCALAPPDATA", path_to_utf8(root_ / "elsewhere"));
  EXPECT_EQ(local_app_data_dir(), known);
}

TEST(WindowsEnv, TextIsReadAsUtf16) {
  test::ScopedEnv env;
  env.set("KORVA_TEST_VALUE", "ok ✓ 名前");
  EXPECT_EQ(env_var("KORVA_TEST_VALUE"), "ok ✓ 名前");
  // A lone surrogate is not text.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"KORVA_TEST_VALUE", L"bad \xD800"));
  EXPECT_EQ(env_var("KORVA_TEST_VALUE"), std::nullopt);
  env.unset("KORVA_TEST_VALUE");
  EXPECT_EQ(env_var("KORVA_TEST_VALUE"), std::nullopt);
}

// The session's entry in the Credential Manager: kept, replaced, read back byte for byte, removed.
TEST(WindowsSecretsTest, KeepsReplacesAndRemovesAnEntryInTheCredentialManager) {
  const std::string key = "test-" + std::to_string(::GetCurrentProcessId());
  const auto stored = [&key]() -> std::string {
    auto read = read_secret(key);
    if (!read) return "failed: " + read.error();
    return read->value_or("(none)");
  };
  ASSERT_TRUE(delete_secret(key));
  EXPECT_EQ(stored(), "(none)");
  ASSERT_TRUE(write_secret(key, "Korva launcher test", "tok-1"));
  EXPECT_EQ(stored(), "tok-1");
  ASSERT_TRUE(write_secret(key, "Korva launcher test", "tok-2 \xc3\xa9"));
  EXPECT_EQ(stored(), "tok-2 \xc3\xa9");
  ASSERT_TRUE(delete_secret(key));
  EXPECT_EQ(stored(), "(none)");
  EXPECT_TRUE(delete_secret(key)) << "removing what is not there is no error";
}

}  // namespace
}  // namespace korva::platform
