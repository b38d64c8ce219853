#pragma once
// Game archives written by libarchive's own writer at test time, including the hostile ones.
#include <filesystem>
#include <string>
#include <vector>

namespace korva::test {

struct ArchiveEntry {
  enum class Kind { file, directory, symlink, hardlink };
  std::string name;
  std::string data;  // file bytes, or the link target
  Kind kind = Kind::file;
  unsigned mode = 0644;
};

ArchiveEntry file_entry(std::string name, std::string data, unsigned mode = 0644);
ArchiveEntry dir_entry(std::string name);
ArchiveEntry symlink_entry(std::string name, std::string target);
ArchiveEntry hardlink_entry(std::string name, std::string target);

// "zip" (deflate unless stored), "tar.gz" or a plain "tar"; the archive's bytes.
std::string make_archive(const std::string& format, const std::vector<ArchiveEntry>& entries, bool stored = false);

// The bytes as one gzip stream, as a tar.gz wraps its tar.
std::string gzip_bytes(const std::string& data);

// Bytes of a playable game: "Korva.exe" plus a data file.
std::string game_archive(const std::string& format, const std::string& tag);

}  // namespace korva::test
