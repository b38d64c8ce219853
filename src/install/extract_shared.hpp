#pragma once
// What the zip and tar unpackers share: libarchive's reader, an entry's names and bits, copying an
// entry's data into a fresh file, and the loop over the entries. Internal to the installer.
#include <archive.h>
#include <archive_entry.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "install/contained_tree.hpp"
#include "platform/files.hpp"

namespace korva::install::extraction {

struct ArchiveDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ArchiveDeleter>;

std::string reader_error(archive* reader);

std::string entry_name(archive_entry* entry);
std::optional<std::string> hardlink_source(archive_entry* entry);
std::string link_target(archive_entry* entry);
bool is_executable(archive_entry* entry);
bool is_read_only(archive_entry* entry);

// Names that must be relative and stay inside by their own ".." parts; drive and UNC prefixes are refused everywhere.
std::optional<Components> zip_entry_parts(std::string_view name);

// Copies the current entry's data into a fresh file at the path, replacing any non-directory there.
// The error is either the reader's text (from_reader) or the OS text.
struct CopyFailure {
  std::string text;
  bool from_reader = false;
};
std::expected<platform::File, CopyFailure> write_entry_file(archive* reader, const std::filesystem::path& path,
                                                            bool executable);

// Places every entry in turn; a damaged header fails as `damaged_prefix` followed by the reader's text.
std::expected<void, std::string> place_entries(
    archive* reader, std::string_view damaged_prefix,
    const std::function<std::expected<void, std::string>(archive_entry*)>& place,
    const std::function<void()>& on_entry);

// The two formats, each into a tree that exists; the error is one line of text.
std::expected<void, std::string> extract_zip(platform::File& file, const ContainedTree& tree,
                                             const std::function<void()>& on_entry);
std::expected<void, std::string> extract_tar_gz(platform::File& file, const ContainedTree& tree,
                                                const std::function<void()>& on_entry);

}  // namespace korva::install::extraction
