/*
 * Offers basic file system queries and changes that report failures as system error text or a
 * plain bool. The queries use stat and so follow symlinks. Directory creation relies on them to
 * accept levels that already exist.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"

namespace korva::platform {
namespace fs = std::filesystem;

void File::close_native(Native handle) { ::close(handle); }

std::expected<File, std::string> open_append(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_os_error_text());
  return File(fd);
}

// Makes a single attempt: a short or interrupted write returns false and is not continued. On a
// file from open_append, the kernel moves to the end as part of that write, so other appenders'
// data is not overwritten.
bool write_once(File& file, std::string_view bytes) {
  if (!file.is_open()) return false;
  const ssize_t written = ::write(file.native(), bytes.data(), bytes.size());
  return written >= 0 && static_cast<std::size_t>(written) == bytes.size();
}

// A dangling symlink counts as not existing, because stat looks at the target.
bool path_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_directory(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

static std::string text_of(const std::error_code& error) { return os_error_text(error.value()); }

std::expected<void, std::string> create_directories(const fs::path& path) {
  // One mkdir per missing level, so a failure reports what mkdir itself said.
  fs::path current;
  for (const auto& part : path) {
    current /= part;
    // Skips the parts that name no new level. "/a/b/" splits into "/", "a", "b" and an empty last
    // part, so only /a and /a/b reach mkdir.
    if (part.empty() || current == current.root_path()) continue;
    if (::mkdir(current.c_str(), 0755) == 0) continue;
    const int error = errno;
    // An existing level is fine if it is a directory or a link to one. The error was saved first
    // because stat can change errno.
    if (error == EEXIST && platform::is_directory(current)) continue;
    return std::unexpected(os_error_text(error));
  }
  return {};
}

std::expected<void, std::string> remove_all(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return std::unexpected(text_of(error));
  return {};
}

std::expected<void, std::string> rename_path(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_os_error_text());
  return {};
}

std::string display_path(const fs::path& path) { return path_to_utf8(path); }

fs::path absolute_path(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::absolute(path, error);
  // If the current directory cannot be determined, the path comes back unchanged, so the result
  // may still be relative.
  return error ? path : result;
}

}  // namespace korva::platform
