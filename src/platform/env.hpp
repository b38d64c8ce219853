#pragma once
// Environment variables and the per-user folders derived from them.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace korva::platform {

// The variable's value; a value that is not valid UTF-8 counts as absent. Read afresh on every call.
std::optional<std::string> env_var(const char* name);

// Sets or replaces a variable of this process; children started afterwards inherit it.
void set_env_var(const char* name, const std::string& value);

// Removes a variable from this process's environment.
void unset_env_var(const char* name);

// The per-user local application data folder, or "unknown path" when it cannot be determined.
// POSIX: $XDG_DATA_HOME, else $HOME/.local/share. Windows: the LocalAppData known folder, or
// %KORVA_LOCAL_APP_DATA% when that holds an absolute path (a portable setup's own folder; the tests'
// per-test data folders, which the known folder cannot be pointed at).
std::expected<std::filesystem::path, std::string> local_app_data_dir();

// The folder the start-up log lives under, read from the environment only (no system services).
// POSIX: same variables as local_app_data_dir. Windows: %LOCALAPPDATA%.
std::optional<std::filesystem::path> startup_log_base_dir();

}  // namespace korva::platform
