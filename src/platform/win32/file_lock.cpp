#include <windows.h>

#include "platform/file_lock.hpp"
#include "platform/os_error.hpp"

namespace korva::platform {
namespace {

// The lock file itself, created when missing, shared so every process can open it; a link
// standing in its place is opened as itself, never followed.
std::expected<File, std::string> open_lock_file(const std::filesystem::path& path) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
  return File(handle);
}

// The whole possible range, so the lock means the file, not some bytes of it.
BOOL lock_everything(HANDLE handle, DWORD flags) {
  OVERLAPPED from_start{};
  return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, MAXDWORD, MAXDWORD, &from_start);
}

}  // namespace

ExclusiveFileLock::~ExclusiveFileLock() {
  // Windows releases a closed handle's locks only "eventually": unlock at once so the next
  // installer does not wait on it.
  if (!file_.is_open()) return;
  OVERLAPPED from_start{};
  ::UnlockFileEx(file_.native(), 0, MAXDWORD, MAXDWORD, &from_start);
}

std::expected<ExclusiveFileLock, std::string> ExclusiveFileLock::acquire(const std::filesystem::path& path) {
  auto file = open_lock_file(path);
  if (!file) return std::unexpected(file.error());
  if (lock_everything(file->native(), 0) == 0) return std::unexpected(last_os_error_text());
  return ExclusiveFileLock(std::move(*file));
}

std::expected<std::optional<ExclusiveFileLock>, std::string> ExclusiveFileLock::try_acquire(
    const std::filesystem::path& path) {
  auto file = open_lock_file(path);
  if (!file) return std::unexpected(file.error());
  if (lock_everything(file->native(), LOCKFILE_FAIL_IMMEDIATELY) == 0) {
    if (::GetLastError() == ERROR_LOCK_VIOLATION) return std::nullopt;
    return std::unexpected(last_os_error_text());
  }
  return ExclusiveFileLock(std::move(*file));
}

}  // namespace korva::platform
