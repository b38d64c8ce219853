#pragma once
// Unpacking the verified game archive into the staging directory with libarchive as the reader;
// every entry is placed by our own link-safe code so nothing is ever written outside the directory.
#include <expected>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korva::install {

// Format "zip" or "tar.gz"; the staging directory exists and is empty. The error is one line of text.
// on_entry hears of every entry placed.
std::expected<void, std::string> extract_game_archive(std::string_view format, const std::filesystem::path& archive,
                                                      const std::filesystem::path& staging,
                                                      const std::function<void()>& on_entry = {});

// The bytes a zip's entries take unpacked, summed from its central directory without inflating
// anything; none when the archive cannot be read that way (extraction then reports why).
std::optional<std::uint64_t> zip_unpacked_bytes(const std::filesystem::path& archive);

}  // namespace korva::install
