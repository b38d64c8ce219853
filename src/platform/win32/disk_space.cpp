#include <windows.h>

#include "platform/disk_space.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace korva::platform {

std::expected<std::uint64_t, std::string> free_disk_bytes(const std::filesystem::path& path) {
  // GetDiskFreeSpaceExW takes a folder; for a file, ask about the folder that holds it.
  std::filesystem::path folder = absolute_path(path);
  if (platform::path_exists(folder) && !platform::is_directory(folder)) folder = folder.parent_path();
  ULARGE_INTEGER available{};
  // The caller's share: quotas count, as the reserved blocks do on POSIX.
  if (::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr) == 0) {
    return std::unexpected(last_os_error_text());
  }
  return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace korva::platform
