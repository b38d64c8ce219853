#pragma once
// Files only this user can reach: a private folder, files created fresh inside it, bounded reads.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace korva::platform {

// Creates a new folder named prefix + random suffix under parent, readable by this user only.
std::expected<std::filesystem::path, std::string> make_private_dir(const std::filesystem::path& parent,
                                                                   std::string_view prefix);

// Creates the file (it must not exist yet, links are not followed) with owner-only access,
// executable when asked, open for writing.
std::expected<File, std::string> create_new_private_file(const std::filesystem::path& path, bool executable);

// Writes what the file holds through to disk, then closes it.
std::expected<void, std::string> sync_and_close(File& file);

// Reads a whole file, refusing one larger than max_bytes.
std::expected<std::string, std::string> read_file_bounded(const std::filesystem::path& path, std::size_t max_bytes);

// The full path of the running executable.
std::expected<std::filesystem::path, std::string> current_executable_path();

}  // namespace korva::platform
