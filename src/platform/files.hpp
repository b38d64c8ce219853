#pragma once
// Files and directories: append-only opening, existence, creation, deletion, rename.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace korva::platform {

// An owned OS file handle (a descriptor on POSIX, a HANDLE on Windows), closed on destruction.
class File {
 public:
#ifdef _WIN32
  using Native = void*;
  static constexpr Native invalid = nullptr;
#else
  using Native = int;
  static constexpr Native invalid = -1;
#endif
  File() = default;
  explicit File(Native handle) : handle_(handle) {}
  File(File&& other) noexcept : handle_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  [[nodiscard]] bool is_open() const { return handle_ != invalid; }
  [[nodiscard]] Native native() const { return handle_; }
  Native release();

 private:
  static void close_native(Native handle);  // the system's close, per platform
  Native handle_ = invalid;
};

// Opens for appending, creating when missing and never truncating; others may read, write and
// delete the file meanwhile. The error is the OS text.
std::expected<File, std::string> open_append(const std::filesystem::path& path);

// Writes the bytes with a single write call; false when it fails or comes up short.
bool write_once(File& file, std::string_view bytes);

// True when an entry exists at the path (links followed; a directory counts; query errors count as missing).
bool path_exists(const std::filesystem::path& path);

// True when the path names a directory (links followed).
bool is_directory(const std::filesystem::path& path);

// Creates the directory and every missing ancestor; the error is the OS text.
std::expected<void, std::string> create_directories(const std::filesystem::path& path);

// Deletes a file or a directory tree; a missing path is not an error.
std::expected<void, std::string> remove_all(const std::filesystem::path& path);

// Renames within one volume, replacing an empty target directory or a file.
std::expected<void, std::string> rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

// The path as UTF-8 text, as the platform shows it to people (backslashes on Windows).
std::string display_path(const std::filesystem::path& path);

// The path made absolute against the current directory, without touching the file system.
std::filesystem::path absolute_path(const std::filesystem::path& path);

}  // namespace korva::platform
