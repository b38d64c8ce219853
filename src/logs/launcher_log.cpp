/*
 * Resolves the log directory under the launcher's data directory and opens files in it for
 * appending. Every function goes through launcher_log_dir first, so a deleted directory comes back
 * on the next call. Opening and path errors reach the caller except in append_launcher_log, which
 * the swap code can therefore call in the middle of its own error handling.
 */
#include "logs/launcher_log.hpp"

#include "logs/line_format.hpp"
#include "platform/utf8.hpp"

namespace korva::logs {

std::expected<std::filesystem::path, std::string> launcher_log_dir(const app::AppHandle& app) {
  auto data_dir = app.launcher_data_dir();
  if (!data_dir) return std::unexpected(data_dir.error());
  auto dir = *data_dir / "logs";
  if (auto created = platform::create_directories(dir); !created) {
    return std::unexpected(created.error());
  }
  return dir;
}

void append_launcher_log(const app::AppHandle& app, std::string_view message) {
  const auto dir = launcher_log_dir(app);
  if (!dir) return;
  auto file = platform::open_append(*dir / kLauncherLogName);
  if (!file) return;
  (void)platform::write_once(*file, format_log_line_now(message));
}

std::expected<platform::File, std::string> open_game_log(const app::AppHandle& app, std::string_view file_name) {
  const auto dir = launcher_log_dir(app);
  if (!dir) return std::unexpected(dir.error());
  const auto path = *dir / platform::path_from_utf8(file_name);
  auto file = platform::open_append(path);
  if (!file) {
    return std::unexpected("Could not open game log " + platform::display_path(path) + ": " + file.error());
  }
  // File is move-only: the caller becomes the sole owner of the handle, and the local one closes
  // nothing.
  return std::move(*file);
}

std::expected<std::string, std::string> launcher_log_path(const app::AppHandle& app) {
  // Asking for the path still creates the directory.
  const auto dir = launcher_log_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return platform::display_path(*dir / kLauncherLogName);
}

}  // namespace korva::logs
