/*
 * Creates folders and files with owner-only access, flushes written files to disk, and reads files
 * up to a size limit. A file made here is meant to be written through its File and then passed to
 * sync_and_close, which reports late write errors. It also finds the running executable through
 * /proc.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/private_files.hpp"

namespace korva::platform {
namespace fs = std::filesystem;

std::expected<fs::path, std::string> make_private_dir(const fs::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy,
  // which afterwards holds the real name.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp creates the folder with mode 0700 under a name nobody could have prepared.
  if (::mkdtemp(buffer.data()) == nullptr) return std::unexpected(last_os_error_text());
  return fs::path(buffer.data());
}

std::expected<File, std::string> create_new_private_file(const fs::path& path, bool executable) {
  const mode_t mode = executable ? 0700 : 0600;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(last_os_error_text());
  return File(fd);
}

std::expected<void, std::string> sync_and_close(File& file) {
  // Takes the descriptor out of the File, so the close below is the only one. The File must be
  // open on entry.
  const int fd = file.release();
  // The fsync error is kept because close can overwrite errno. The descriptor is closed either
  // way, and the fsync error is the one reported when both fail.
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && synced == 0) return std::unexpected(last_os_error_text());
  if (synced != 0) return std::unexpected(os_error_text(synced));
  return {};
}

std::expected<std::string, std::string> read_file_bounded(const fs::path& path, std::size_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error_text());
  std::string bytes;
  char chunk[65536];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(os_error_text(error));
    }
    if (n == 0) break;
    // Checked before appending, so bytes never grows past the limit. With a limit of 100000, a
    // chunk of 65536 and one of 34464 pass, and a single byte more gives EFBIG.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
      ::close(fd);
      return std::unexpected(os_error_text(EFBIG));
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::expected<fs::path, std::string> current_executable_path() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n < 0) return std::unexpected(last_os_error_text());
  // readlink writes no terminator, so the returned count sets the length.
  return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

}  // namespace korva::platform
