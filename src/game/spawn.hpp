#pragma once
// Starting one game process with its output captured to two files in the log directory.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"

namespace korva::game {

struct GameProcess {
  std::filesystem::path executable;
  std::filesystem::path working_directory;
  std::vector<std::string> arguments;
  std::string_view stdout_log;
  std::string_view stderr_log;
};

struct SpawnFailure {
  enum class Stage { open_log, start } stage;
  std::string text;
};

// Opens the two output files (stdout first), then starts the process detached.
std::expected<std::uint32_t, SpawnFailure> spawn_game(const app::AppHandle& app, const GameProcess& process);

}  // namespace korva::game
