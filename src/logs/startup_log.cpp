/*
 * Appends stamped lines to a log found without an app handle, so the panic reporter can write
 * here.
 */
#include "logs/startup_log.hpp"

#include "app/app.hpp"
#include "logs/line_format.hpp"
#include "platform/env.hpp"
#include "platform/files.hpp"

namespace korva::logs {

std::optional<std::filesystem::path> startup_log_path() {
  auto base = platform::startup_log_base_dir();
  if (!base) return std::nullopt;
  return *base / app::kIdentifier / "logs" / kStartupLogName;
}

void append_startup_log(std::string_view message) {
  const auto path = startup_log_path();
  if (!path) return;
  (void)platform::create_directories(path->parent_path());
  // The result of creating the directory is ignored: if it is still absent, this open fails.
  auto file = platform::open_append(*path);
  if (!file) return;
  (void)platform::write_once(*file, format_log_line_now(message));
}

}  // namespace korva::logs
