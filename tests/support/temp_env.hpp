#pragma once
// Test support: a private temporary folder, environment variables restored afterwards, file reads.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/thread_executor.hpp"

namespace korva::test {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A path given at build time, written the system's way (backslashes on Windows).
std::string native_path(const char* path);

// Whether this process may create symbolic links in the folder (Windows asks for a privilege or
// developer mode; Wine 8 cannot make them at all).
bool can_create_symlinks(const std::filesystem::path& folder);

// True inside Wine, whose answers differ from Windows' own in a few documented places.
bool under_wine();

// The variable the start-up log's folder is read from: LOCALAPPDATA on Windows.
#ifdef _WIN32
inline constexpr const char* kStartupLogVariable = "LOCALAPPDATA";
#else
inline constexpr const char* kStartupLogVariable = "XDG_DATA_HOME";
#endif

// The system's text for a failure whose code differs between POSIX (errno) and Windows.
std::string os_text(int posix_code, int windows_code);

// A command line for std::system running the program with its standard streams redirected to files,
// quoted for the system's shell (sh, or cmd.exe on Windows).
std::string redirected_command(const std::string& program, const std::string& arguments,
                               const std::filesystem::path& input, const std::filesystem::path& output,
                               const std::filesystem::path& errors = {});

// Runs a command line through the system's shell; answers the exit code, or -1 when the program
// did not exit by itself (a signal on POSIX).
int run_shell(const std::string& line);

// Polls until the predicate holds or the deadline passes; answers the predicate's last value.
bool eventually(const std::function<bool()>& predicate, std::chrono::milliseconds deadline = std::chrono::seconds(10));

// The variable that moves the per-user data folder: the XDG one on POSIX, the launcher's own on
// Windows (the known folder itself cannot be redirected per process).
#ifdef _WIN32
inline constexpr const char* kDataHomeVariable = "KORVA_LOCAL_APP_DATA";
#else
inline constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
#endif

// Sets or unsets variables for one test and restores the previous values afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh folder per test, used as the per-user data folder; the game variables are cleared.
class TempDataTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  [[nodiscard]] std::filesystem::path launcher_dir() const { return root_ / "data" / "com.korva.launcher"; }
  [[nodiscard]] std::filesystem::path logs_dir() const { return launcher_dir() / "logs"; }
  [[nodiscard]] std::string launcher_log() const;

  std::filesystem::path root_;
  ScopedEnv env_;
  app::ThreadExecutor executor_;
  app::AppHandle app_{executor_};
};

}  // namespace korva::test

namespace korva::test {

// One run of the argv child: where it ran and what it was given.
struct ChildRun {
  std::string cwd;
  std::vector<std::string> args;
};

// Parses the records the argv child appended to its output file.
std::vector<ChildRun> read_child_runs(const std::filesystem::path& path);

// Lines of a log file without their "[millis] " prefix.
std::vector<std::string> log_messages(const std::string& log_text);

}  // namespace korva::test
