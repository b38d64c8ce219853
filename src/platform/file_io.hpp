#pragma once
// Byte-level file work for downloads and archive extraction: writing, reading in blocks, truncating,
// and creating entries without following links.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace korva::platform {

// Creates the file or truncates an existing one, for writing from the start. The error is the OS text.
std::expected<File, std::string> open_write_truncate(const std::filesystem::path& path);

// Opens the file for reading and writing at the start, creating it when missing and never truncating.
std::expected<File, std::string> open_read_write(const std::filesystem::path& path);
// Opens an existing file for reading.
std::expected<File, std::string> open_read(const std::filesystem::path& path);

// Writes every byte, retrying short writes.
std::expected<void, std::string> write_all(File& file, std::string_view bytes);

// Reads up to buffer.size() bytes; 0 means the end of the file.
std::expected<std::size_t, std::string> read_some(File& file, std::span<char> buffer);

enum class SeekFrom { start, current, end };

// Moves the read/write position and returns the new one, counted from the start of the file.
std::expected<std::uint64_t, std::string> seek(File& file, std::int64_t offset, SeekFrom from);

// Cuts the file to `size` bytes and places the write position there.
std::expected<void, std::string> truncate_to(File& file, std::uint64_t size);

// Reads a whole file of at most max_bytes; a longer file is an error.
std::expected<std::string, std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes);

// Replaces whatever non-directory entry stands at the path (a link is removed, never followed)
// with a new file holding exactly the bytes.
std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Replaces the file with the bytes all at once: they go to a fresh file beside it, which is synced and then
// renamed over the path, so a reader (or the next start after a kill) sees the old file or the new, never a part.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

enum class EntryKind { missing, directory, symlink, regular, other };

// What stands at the path itself (links not followed); a query failure counts as missing.
EntryKind entry_kind(const std::filesystem::path& path);

// The stored target text of a symbolic link.
std::expected<std::string, std::string> read_link(const std::filesystem::path& path);

// Creates one directory; an existing directory is fine.
std::expected<void, std::string> make_directory(const std::filesystem::path& path);

// Removes a non-directory entry at the path (a link itself, not its target); a missing path is fine.
std::expected<void, std::string> remove_entry(const std::filesystem::path& path);

// Creates a new file where nothing stands (never through a link). Executable files get the
// owner, group and other execute bits, subject to the process's file-creation mask.
std::expected<File, std::string> create_new_file(const std::filesystem::path& path, bool executable);

// Creates a symbolic link holding the target text; on Windows a directory link when `directory`.
std::expected<void, std::string> make_symlink(std::string_view target, const std::filesystem::path& link,
                                              bool directory);

// Creates a hard link to an existing entry (a link is linked itself, not followed).
std::expected<void, std::string> make_hard_link(const std::filesystem::path& existing,
                                                const std::filesystem::path& link);

// Sets the modification time, in seconds since the Unix epoch, of an open file or of a path.
std::expected<void, std::string> set_modified_time(File& file, std::int64_t seconds);
std::expected<void, std::string> set_modified_time(const std::filesystem::path& path, std::int64_t seconds);

// Marks an open file read-only (every write permission dropped here; the read-only attribute on Windows).
std::expected<void, std::string> make_read_only(File& file);

// The absolute path with every link and "." or ".." resolved; the entry must exist.
std::expected<std::filesystem::path, std::string> canonical_path(const std::filesystem::path& path);

}  // namespace korva::platform
