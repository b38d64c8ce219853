#pragma once
// Deleting one entry so its name is gone at once; internal to the Win32 platform files.
#include <windows.h>

#include <string>

namespace korva::platform::win32 {

// FileDispositionInfoEx, the documented class number; mingw-w64's header hides the name behind a
// version test no _WIN32_WINNT value passes.
static_assert(FileIdExtdDirectoryRestartInfo == 20, "the class numbers follow the documented order");
inline constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// With POSIX semantics the name goes at once even while another program (a virus scanner, an
// indexer) still holds the file open, so the folder above can go next and the name can be
// reused; the read-only attribute is ignored. Systems before Windows 10 1809 (and Wine) refuse
// the request, and then the plain call does the work and reports any error.
inline DWORD delete_entry(const std::wstring& path, bool directory) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO_EX disposition{};
    disposition.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                        FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
    const BOOL deleted = ::SetFileInformationByHandle(handle, kFileDispositionInfoEx, &disposition, sizeof disposition);
    ::CloseHandle(handle);
    if (deleted != 0) return ERROR_SUCCESS;
  }
  const BOOL removed = directory ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
  return removed != 0 ? ERROR_SUCCESS : ::GetLastError();
}

}  // namespace korva::platform::win32
