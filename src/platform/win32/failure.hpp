#pragma once
// The error answers the Win32 platform files share; internal to them.
#include <windows.h>

#include <expected>
#include <string>

#include "platform/os_error.hpp"

namespace korva::platform::win32 {

// The calling thread's last OS error as an error answer.
inline std::unexpected<std::string> os_failure() { return std::unexpected(last_os_error_text()); }

// One Win32 error code as an error answer.
inline std::unexpected<std::string> failure(DWORD code) {
  return std::unexpected(os_error_text(static_cast<int>(code)));
}

// The two codes that mean nothing is at the path.
inline bool is_missing_error(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace korva::platform::win32
