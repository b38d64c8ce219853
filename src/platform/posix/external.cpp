/*
 * Hands URLs and folders to the desktop's own opener programs. Each request looks for a helper on
 * PATH and starts it detached with the target as a plain argument, so no shell ever parses it.
 * When no helper is found, the caller gets the system's ENOENT text.
 */
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/env.hpp"
#include "platform/external.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace korva::platform {
namespace {

// The first program of that name on PATH, as a shell would find it, without running a shell.
std::optional<std::filesystem::path> find_on_path(std::string_view name) {
  const std::string search = env_var("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::size_t start = 0;
  while (start <= search.size()) {
    // The last entry has no colon, so npos is clamped to the length. For "/a:/b" the first pass
    // takes 0 to 2, the second 3 to 5, and start becomes 6, which ends the loop. Empty entries are
    // skipped.
    const std::size_t end = std::min(search.find(':', start), search.size());
    const std::string dir = search.substr(start, end - start);
    if (!dir.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(dir) / name;
      if (platform::path_exists(candidate) && !platform::is_directory(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::expected<void, std::string> start(const std::filesystem::path& program, std::vector<std::string> arguments) {
  SpawnRequest request;
  request.program = program;
  request.arguments = std::move(arguments);
  auto started = spawn_detached(request);
  if (!started) return std::unexpected(started.error());
  return {};
}

}  // namespace

std::expected<void, std::string> open_in_system_browser(const std::string& url) {
  const auto program = find_on_path("xdg-open");
  if (!program) return std::unexpected(os_error_text(ENOENT));
  return start(*program, {url});
}

std::expected<void, std::string> open_folder(const std::filesystem::path& folder) {
  if (!platform::is_directory(folder)) return std::unexpected(os_error_text(ENOTDIR));
  // A folder name starting with "-" must never read as an option.
  const std::string target = absolute_path(folder).string();
  // gio needs the "open" subcommand before the target. Once gio is found its result is final:
  // xdg-open is tried only when gio is absent, not when starting it fails.
  if (const auto gio = find_on_path("gio")) return start(*gio, {"open", target});
  if (const auto xdg_open = find_on_path("xdg-open")) return start(*xdg_open, {target});
  return std::unexpected(os_error_text(ENOENT));
}

}  // namespace korva::platform
