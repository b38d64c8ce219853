/*
 * Gives tests a throwaway folder, an environment that is put back afterwards, and the means to run
 * a program and read what it left behind. SetUp points the data folder into root_ through env_,
 * which remembers the old values and restores them when the fixture is destroyed. For child
 * processes, redirected_command builds a line for run_shell, eventually polls for results that
 * arrive later, and read_child_runs turns the output file into values.
 */
#include "support/temp_env.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <cstdlib>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/env.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"

namespace korva::test {
namespace fs = std::filesystem;

// A missing file reads as an empty string, just like an empty one. Binary mode keeps carriage
// returns, so comparisons are byte for byte.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string native_path(const char* path) {
  return platform::path_to_utf8(fs::path(platform::path_from_utf8(path)).make_preferred());
}

bool can_create_symlinks(const fs::path& folder) {
  const fs::path link = folder / "korva-link-probe";
  std::error_code failed;
  // The target need not exist: a dangling link is enough to learn whether links can be made.
  fs::create_symlink("target", link, failed);
  if (failed) return false;
  fs::remove(link, failed);
  return true;
}

bool under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and Windows' own does not.
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

std::string os_text([[maybe_unused]] int posix_code, [[maybe_unused]] int windows_code) {
#ifdef _WIN32
  return platform::os_error_text(windows_code);
#else
  return platform::os_error_text(posix_code);
#endif
}

std::string redirected_command(const std::string& program, const std::string& arguments, const fs::path& input,
                               const fs::path& output, const fs::path& errors) {
#ifdef _WIN32
  const auto quote = [](const std::string& text) { return "\"" + text + "\""; };
#else
  const auto quote = [](const std::string& text) { return "'" + text + "'"; };
#endif
  // The arguments go in unquoted so that one string can hold several; the caller quotes them where
  // needed.
  std::string line = quote(program) + " " + arguments + " < " + quote(platform::path_to_utf8(input)) + " > " +
                     quote(platform::path_to_utf8(output));
  if (!errors.empty()) line += " 2> " + quote(platform::path_to_utf8(errors));
#ifdef _WIN32
  // cmd.exe /c drops the first and the last quote of a line that starts with one.
  line = "\"" + line + "\"";
#endif
  return line;
}

int run_shell(const std::string& line) {
  const int status = std::system(line.c_str());
#ifdef _WIN32
  return status;
#else
  // On POSIX std::system answers a wait status, not the exit code, so the code has to be unpacked.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

bool eventually(const std::function<bool()>& predicate, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, so a condition met during the final sleep still counts and a zero deadline
  // still checks once.
  return predicate();
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      platform::set_env_var(name.c_str(), *value);
    } else {
      // An empty optional means the variable did not exist before, which differs from an empty
      // value.
      platform::unset_env_var(name.c_str());
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  // Only the first change saves a value. If a variable held "0" and a test sets "1" and then "2",
  // saving again would restore "1".
  if (saved_.contains(name)) return;
  saved_[name] = platform::env_var(name.c_str());
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  platform::set_env_var(name.c_str(), value);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  platform::unset_env_var(name.c_str());
}

// Fixtures that override this must call it before they use root_ or rely on the redirected
// variables.
void TempDataTest::SetUp() {
  std::random_device random;
  root_ = fs::temp_directory_path() / ("korva-test-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(root_);
  env_.set(kDataHomeVariable, platform::path_to_utf8(root_ / "data"));
#ifdef _WIN32
  env_.set("LOCALAPPDATA", platform::path_to_utf8(root_ / "data"));  // where the start-up log goes
#endif
  env_.unset("KORVA_GAME_DIR");
  env_.unset("KORVA_GAME_EXECUTABLE");
}

void TempDataTest::TearDown() {
  std::error_code ignored;
  // The error code overload keeps a failed removal from throwing out of the teardown.
  fs::remove_all(root_, ignored);
}

std::string TempDataTest::launcher_log() const { return read_file(logs_dir() / "korva-launcher.log"); }

}  // namespace korva::test

namespace korva::test {

std::vector<ChildRun> read_child_runs(const std::filesystem::path& path) {
  std::vector<ChildRun> runs;
  const std::string text = read_file(path);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\x1e', start);
    // A record without its closing byte may still be in the middle of being written, so it is left
    // out; polling callers therefore count finished runs.
    if (end == std::string::npos) break;
    ChildRun run;
    std::size_t field = start;
    bool first = true;
    // Each field ends with a NUL, so empty arguments survive: "/w", NUL, "a", NUL, NUL, 0x1E gives
    // cwd "/w" and the arguments "a" and "".
    while (field < end) {
      const std::size_t nul = text.find('\0', field);
      std::string value = text.substr(field, nul - field);
      if (first) {
        run.cwd = std::move(value);
        first = false;
      } else {
        run.args.push_back(std::move(value));
      }
      field = nul + 1;
    }
    runs.push_back(std::move(run));
    start = end + 1;
  }
  return runs;
}

std::vector<std::string> log_messages(const std::string& log_text) {
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < log_text.size()) {
    std::size_t end = log_text.find('\n', start);
    // A last line without a newline still counts, while a final newline adds no empty entry.
    if (end == std::string::npos) end = log_text.size();
    std::string line = log_text.substr(start, end - start);
    const auto close = line.find("] ");
    // "[17] started" becomes "started"; a line without the prefix is kept whole.
    messages.push_back(line.front() == '[' && close != std::string::npos ? line.substr(close + 2) : line);
    start = end + 1;
  }
  return messages;
}

}  // namespace korva::test
