#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "platform/env.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/wide.hpp"

namespace korva::platform {

std::optional<std::string> env_var(const char* name) {
  const std::wstring wide_name = win32::to_wide(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      // Zero is both "missing" and "empty"; only the error code tells them apart.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < buffer.size()) return win32::from_wide(std::wstring_view(buffer.data(), length));
    buffer.resize(length);  // the size needed, terminator included
  }
}

void set_env_var(const char* name, const std::string& value) {
  ::SetEnvironmentVariableW(win32::to_wide(name).c_str(), win32::to_wide(value).c_str());
}

void unset_env_var(const char* name) { ::SetEnvironmentVariableW(win32::to_wide(name).c_str(), nullptr); }

std::optional<std::filesystem::path> startup_log_base_dir() {
  // A relative or empty value would put the log beside whatever the current directory is.
  if (auto base = env_var("LOCALAPPDATA"); base && !base->empty()) {
    std::filesystem::path dir = path_from_utf8(*base);
    if (dir.is_absolute()) return dir;
  }
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> local_app_data_dir() {
  if (auto chosen = env_var("KORVA_LOCAL_APP_DATA"); chosen && !chosen->empty()) {
    std::filesystem::path dir = path_from_utf8(*chosen);
    if (dir.is_absolute()) return dir;
  }
  wchar_t* folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  std::optional<std::filesystem::path> dir;
  if (SUCCEEDED(result) && folder != nullptr && folder[0] != L'\0') dir = std::filesystem::path(folder);
  ::CoTaskMemFree(folder);  // also owed when the call fails
  if (!dir) return std::unexpected(std::string("unknown path"));
  return *dir;
}

}  // namespace korva::platform
