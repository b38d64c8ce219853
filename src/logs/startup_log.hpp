#pragma once
// The start-up log: records that the process started and every panic, before anything else exists.
#include <filesystem>
#include <optional>
#include <string_view>

namespace korva::logs {

inline constexpr std::string_view kStartupLogName = "korva-launcher-startup.log";

// Where the start-up log goes right now, read afresh from the environment; none when unset.
std::optional<std::filesystem::path> startup_log_path();

// Appends one timestamped line; every failure is swallowed.
void append_startup_log(std::string_view message);

}  // namespace korva::logs
