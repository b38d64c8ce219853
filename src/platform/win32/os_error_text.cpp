#include <windows.h>

#include "platform/os_error.hpp"
#include "platform/win32/wide.hpp"

namespace korva::platform {

std::string os_error_description(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "Unknown error";
  std::wstring_view wide(buffer, length);
  // The system's texts end in a line break; the caller appends the code after one space.
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
    wide.remove_suffix(1);
  }
  std::string text = win32::from_wide(wide).value_or("Unknown error");
  ::LocalFree(buffer);
  return text;
}

std::string last_os_error_text() { return os_error_text(static_cast<int>(::GetLastError())); }

std::string os_error_text(Failure failure) {
  // ERROR_DIRECTORY_NOT_SUPPORTED, "An operation is not supported on a directory." (not in every SDK's headers).
  constexpr int kDirectoryNotSupported = 336;
  switch (failure) {
    case Failure::is_directory:
      return os_error_text(kDirectoryNotSupported);
    case Failure::too_many_links:
      // "The name of the file cannot be resolved by the system."
      return os_error_text(static_cast<int>(ERROR_CANT_RESOLVE_FILENAME));
    case Failure::too_large:
      break;
  }
  return os_error_text(static_cast<int>(ERROR_FILE_TOO_LARGE));
}

}  // namespace korva::platform
