#pragma once
// The application handle every command receives from the bridge (never from the page):
// the path resolver and the two places work can run.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace korva::bridge {

inline constexpr std::string_view kIdentifier = "com.korva.launcher";

// Where work runs: long work on a worker pool, answers back on the UI thread.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void run_blocking(std::function<void()> work) = 0;
  virtual void post_to_ui(std::function<void()> task) = 0;
};

class AppHandle {
 public:
  explicit AppHandle(Executor& executor) : executor_(&executor) {}

  // The per-user local data folder joined with the identifier, or the resolver's error text.
  [[nodiscard]] std::expected<std::filesystem::path, std::string> launcher_data_dir() const;
  [[nodiscard]] Executor& executor() const { return *executor_; }

 private:
  Executor* executor_;
};

}  // namespace korva::bridge
