#pragma once
// Unpacking the verified game archive into the staging directory with libarchive as the reader;
// every entry is placed by our own link-safe code so nothing is ever written outside the directory.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace korva::install {

// Format "zip" or "tar.gz"; the staging directory exists and is empty. The error is one line of text.
std::expected<void, std::string> extract_game_archive(std::string_view format,
                                                      const std::filesystem::path& archive,
                                                      const std::filesystem::path& staging);

}  // namespace korva::install
