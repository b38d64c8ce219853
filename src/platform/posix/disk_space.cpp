#include <sys/statvfs.h>

#include <cerrno>

#include "platform/disk_space.hpp"
#include "platform/os_error.hpp"

namespace korva::platform {

std::expected<std::uint64_t, std::string> free_disk_bytes(const std::filesystem::path& path) {
  struct statvfs volume {};
  while (::statvfs(path.c_str(), &volume) != 0) {
    if (errno != EINTR) return std::unexpected(last_os_error_text());
  }
  // f_bavail, not f_bfree: the blocks reserved for root are not ours to fill.
  return static_cast<std::uint64_t>(volume.f_bavail) * static_cast<std::uint64_t>(volume.f_frsize);
}

}  // namespace korva::platform
