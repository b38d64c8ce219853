#include <windows.h>

#include <optional>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/failure.hpp"
#include "platform/win32/delete.hpp"
#include "platform/win32/wide.hpp"

namespace korva::platform {
namespace fs = std::filesystem;

namespace {

using win32::is_missing_error;
using win32::os_failure;

// The attributes of what the path finally names: a link is followed to its target.
std::optional<DWORD> followed_attributes(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
  const HANDLE handle =
      ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;  // a dangling link
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!ok) return std::nullopt;
  return info.dwFileAttributes;
}

// Deletes one entry and, for a real directory, everything below it first. A directory link is
// removed itself, never descended into. Read-only files are made writable so they can go.
DWORD remove_tree(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return is_missing_error(error) ? ERROR_SUCCESS : error;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (directory && !link) {
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = path + L"\\*";
    const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return ::GetLastError();
    DWORD error = ERROR_SUCCESS;
    do {
      const std::wstring_view name(entry.cFileName);
      if (name == L"." || name == L"..") continue;
      error = remove_tree(path + L"\\" + entry.cFileName);
      if (error != ERROR_SUCCESS) break;
    } while (::FindNextFileW(find, &entry) != 0);
    if (error == ERROR_SUCCESS && ::GetLastError() != ERROR_NO_MORE_FILES) error = ::GetLastError();
    ::FindClose(find);
    if (error != ERROR_SUCCESS) return error;
  }
  return win32::delete_entry(path, directory);
}

}  // namespace

void File::close_native(Native handle) { ::CloseHandle(handle); }

std::expected<File, std::string> open_append(const fs::path& path) {
  // Append-only access makes every write land at the end, also with other writers at work.
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return os_failure();
  return File(handle);
}

bool write_once(File& file, std::string_view bytes) {
  if (!file.is_open() || bytes.size() > MAXDWORD) return false;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file.native(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return ok != 0 && written == bytes.size();
}

bool path_exists(const fs::path& path) { return followed_attributes(path).has_value(); }

bool is_directory(const fs::path& path) {
  const auto attributes = followed_attributes(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::expected<void, std::string> create_directories(const fs::path& path) {
  // One CreateDirectoryW per missing level, so a failure reports what the system itself said.
  fs::path current;
  for (const auto& part : path) {
    current /= part;
    if (part.empty() || !current.has_relative_path()) continue;  // a drive, a share or the root
    if (::CreateDirectoryW(current.c_str(), nullptr) != 0) continue;
    const DWORD error = ::GetLastError();
    // A share's own name cannot be created but stands already: is_directory tells.
    if (platform::is_directory(current)) continue;
    return std::unexpected(os_error_text(static_cast<int>(error)));
  }
  return {};
}

std::expected<void, std::string> remove_all(const fs::path& path) {
  const DWORD error = remove_tree(path.native());
  if (error != ERROR_SUCCESS) return std::unexpected(os_error_text(static_cast<int>(error)));
  return {};
}

std::expected<void, std::string> rename_path(const fs::path& from, const fs::path& to) {
  // No MOVEFILE_COPY_ALLOWED: a move to another volume fails instead of turning into a slow copy.
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return {};
  const DWORD error = ::GetLastError();
  // MoveFileExW replaces files only; an empty directory in the way is removed first, as rename() does.
  if (platform::is_directory(from) && platform::is_directory(to) && ::RemoveDirectoryW(to.c_str()) != 0 &&
      ::MoveFileExW(from.c_str(), to.c_str(), 0) != 0) {
    return {};
  }
  return std::unexpected(os_error_text(static_cast<int>(error)));
}

std::string display_path(const fs::path& path) {
  fs::path shown = path;
  shown.make_preferred();
  return path_to_utf8(shown);
}

fs::path absolute_path(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::absolute(path, error);
  return error ? path : result;
}

}  // namespace korva::platform
