#pragma once
// UTF-8 <-> UTF-16 for the wide Win32 calls; internal to the Win32 platform files.
#include <windows.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>

namespace korva::platform::win32 {

// The UTF-16 form of UTF-8 text; ill-formed bytes become U+FFFD.
inline std::wstring to_wide(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int length = static_cast<int>(text.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
  return wide;
}

// The UTF-8 form of UTF-16 text; nullopt when the text holds an unpaired surrogate.
inline std::optional<std::string> from_wide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  if (wide.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int length = static_cast<int>(wide.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, text.data(), needed, nullptr, nullptr);
  return text;
}

// A HANDLE from CreateFileW and friends as a File handle value: INVALID_HANDLE_VALUE becomes null.
inline HANDLE valid_or_null(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? nullptr : handle; }

// Unix seconds as a FILETIME (100 ns steps since 1601); nullopt before 1601.
inline std::optional<FILETIME> filetime_from_unix(long long seconds) {
  constexpr long long kEpochDifference = 11644473600LL;
  constexpr long long kTicks = 10000000LL;
  if (seconds < -kEpochDifference || seconds > (LLONG_MAX / kTicks) - kEpochDifference) return std::nullopt;
  const auto ticks = static_cast<unsigned long long>((seconds + kEpochDifference) * kTicks);
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFULL);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32U);
  return time;
}

}  // namespace korva::platform::win32
