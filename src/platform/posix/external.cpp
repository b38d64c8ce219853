#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/env.hpp"
#include "platform/external.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace korva::platform {
namespace {

// The first xdg-open on PATH, as a shell would find it, without running a shell.
std::optional<std::filesystem::path> find_xdg_open() {
  const std::string search = env_var("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::size_t start = 0;
  while (start <= search.size()) {
    const std::size_t end = std::min(search.find(':', start), search.size());
    const std::string dir = search.substr(start, end - start);
    if (!dir.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(dir) / "xdg-open";
      if (platform::path_exists(candidate) && !platform::is_directory(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> open_in_system_browser(const std::string& url) {
  const auto program = find_xdg_open();
  if (!program) return std::unexpected(os_error_text(ENOENT));
  SpawnRequest request;
  request.program = *program;
  request.arguments = {url};
  auto started = spawn_detached(request);
  if (!started) return std::unexpected(started.error());
  return {};
}

}  // namespace korva::platform
