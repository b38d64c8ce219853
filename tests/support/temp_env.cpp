#include "support/temp_env.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace korva::test {
namespace fs = std::filesystem;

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

bool eventually(const std::function<bool()>& predicate, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return predicate();
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  if (saved_.contains(name)) return;
  const char* value = std::getenv(name.c_str());
  saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

void TempDataTest::SetUp() {
  std::random_device random;
  root_ = fs::temp_directory_path() / ("korva-test-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(root_);
  env_.set("XDG_DATA_HOME", (root_ / "data").string());
  env_.unset("KORVA_GAME_DIR");
  env_.unset("KORVA_GAME_EXECUTABLE");
}

void TempDataTest::TearDown() {
  std::error_code ignored;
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
    if (end == std::string::npos) break;
    ChildRun run;
    std::size_t field = start;
    bool first = true;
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
    if (end == std::string::npos) end = log_text.size();
    std::string line = log_text.substr(start, end - start);
    const auto close = line.find("] ");
    messages.push_back(line.front() == '[' && close != std::string::npos ? line.substr(close + 2) : line);
    start = end + 1;
  }
  return messages;
}

}  // namespace korva::test
