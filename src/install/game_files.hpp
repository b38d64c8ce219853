#pragma once
// The record of what an install put in the game directory (each file's relative path, size and
// SHA-256, beside the version marker) and the check of the directory against it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace korva::install {

// The version marker, and beside it the record, in the game directory.
inline constexpr std::string_view kVersionMarkerName = ".korva-version";
inline constexpr std::string_view kFileRecordName = ".korva-files.json";

struct RecordedFile {
  std::string path;  // relative to the game directory, "/" between components, UTF-8
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
};

// Every regular file below the root, sorted by path; links are not followed and, like folders, not
// recorded; the marker and the record themselves are left out. on_block hears every block hashed.
std::expected<std::vector<RecordedFile>, std::string> hash_game_tree(
    const std::filesystem::path& root, const std::function<void(std::uint64_t)>& on_block = {});

// Writes the record into the game directory in one piece (a kill leaves the old record or the new).
std::expected<void, std::string> write_file_record(const std::filesystem::path& game_dir, std::string_view version,
                                                   const std::vector<RecordedFile>& files);

// Removes the marker and the record, so the next install_game_update installs the version afresh.
std::expected<void, std::string> forget_installed_version(const app::AppHandle& app);

struct VerifyReport {
  bool recorded = false;  // false: no usable record (a game installed before records were kept)
  std::size_t files = 0;  // files the record names
  std::vector<std::string> missing;
  std::vector<std::string> changed;
  std::vector<std::string> extra;  // reported only, never deleted
};

// {"recorded", "files", "missing", "changed", "extra"}
nlohmann::ordered_json to_json(const VerifyReport& report);

struct VerifyProgress {
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_expected = 0;
  std::size_t files_done = 0;
  std::size_t files = 0;
  bool finished = false;
};

// {"bytesDone", "bytesExpected", "filesDone", "files", "finished"}
nlohmann::ordered_json to_json(const VerifyProgress& progress);

// The page hears verification progress under this name.
inline constexpr std::string_view kVerifyProgressEvent = "verify:progress";

using VerifyListener = std::function<void(const VerifyProgress&)>;

// Re-hashes the game directory's files against the record. The listener hears a snapshot at most
// every `interval`, and always a last one with `finished`.
std::expected<VerifyReport, std::string> verify_game_files(
    const app::AppHandle& app, const VerifyListener& listener = {},
    std::chrono::milliseconds interval = std::chrono::milliseconds(250));

}  // namespace korva::install
