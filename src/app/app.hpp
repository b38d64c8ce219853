#pragma once
// The application handle every command receives from the bridge (never from the page):
// the path resolver and the two places work can run.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace korva::app {

// The one application identifier: it names the per-user data folder and the start-up log's folder.
inline constexpr std::string_view kIdentifier = "com.korva.launcher";

// Where work runs: long work on a worker pool, answers back on the UI thread.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void run_blocking(std::function<void()> work) = 0;
  virtual void post_to_ui(std::function<void()> task) = 0;
};

// Hears what commands announce while they run (install progress), under names of their own that
// are never command names. Called on whichever thread the command runs on.
using EventSink = std::function<void(std::string_view name, const nlohmann::ordered_json& value)>;

class AppHandle {
 public:
  explicit AppHandle(Executor& executor, EventSink events = {}) : executor_(&executor), events_(std::move(events)) {}

  // The per-user local data folder joined with the identifier, or the resolver's error text.
  [[nodiscard]] std::expected<std::filesystem::path, std::string> launcher_data_dir() const;
  [[nodiscard]] Executor& executor() const { return *executor_; }

  [[nodiscard]] bool has_event_sink() const { return static_cast<bool>(events_); }
  void emit(std::string_view name, const nlohmann::ordered_json& value) const {
    if (events_) events_(name, value);
  }

 private:
  Executor* executor_;
  EventSink events_;
};

}  // namespace korva::app
