#pragma once
// Free space of the volume holding a path (statvfs here; GetDiskFreeSpaceExW is the Windows counterpart).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace korva::platform {

// Bytes an unprivileged process may still write on the volume that holds the existing path.
// The error is the OS text.
std::expected<std::uint64_t, std::string> free_disk_bytes(const std::filesystem::path& path);

}  // namespace korva::platform
