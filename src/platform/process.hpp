#pragma once
// Starting child processes that outlive the launcher.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.hpp"

namespace korva::platform {

struct SpawnRequest {
  std::filesystem::path program;       // run as given; a relative path is taken from our current directory
  std::vector<std::string> arguments;  // one element per argument, passed exactly, never through a shell
  std::filesystem::path working_directory;
  const File* standard_output = nullptr;  // inherited when null
  const File* standard_error = nullptr;   // inherited when null
};

// Starts the program detached: standard input and the environment are inherited, nothing waits
// for it and no zombie is left behind. Answers the process id or the OS error text.
std::expected<std::uint32_t, std::string> spawn_detached(const SpawnRequest& request);

// This process's id, as spawn_detached reports a child's.
std::uint32_t current_process_id();

}  // namespace korva::platform
