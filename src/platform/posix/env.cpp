/*
 * Reads and changes the process environment and derives the user's data folder from it. The folder
 * lookups read through env_var, so a variable holding invalid UTF-8 counts as unset there.
 */
#include <cstdlib>

#include "platform/env.hpp"
#include "platform/utf8.hpp"

namespace korva::platform {

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

void set_env_var(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

void unset_env_var(const char* name) { ::unsetenv(name); }

std::optional<std::filesystem::path> startup_log_base_dir() {
  // An empty or relative XDG_DATA_HOME is invalid per the XDG rules and falls back to $HOME.
  if (auto xdg = env_var("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    return std::filesystem::path(*xdg);
  }
  // With HOME=/home/u and no usable XDG_DATA_HOME this yields /home/u/.local/share.
  if (auto home = env_var("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".local" / "share";
  }
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> local_app_data_dir() {
  // Same folder as the startup log, but a missing one becomes an error text here instead of an
  // empty optional.
  if (auto dir = startup_log_base_dir()) return *dir;
  return std::unexpected(std::string("unknown path"));
}

}  // namespace korva::platform
