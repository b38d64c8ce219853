#include <windows.h>
#include <shellapi.h>

#include "platform/external.hpp"
#include "platform/os_error.hpp"
#include "platform/win32/wide.hpp"

namespace korva::platform {

std::expected<void, std::string> open_in_system_browser(const std::string& url) {
  // The shell hands the address to the default handler of its scheme as one parameter; no
  // command interpreter reads it.
  const std::wstring target = win32::to_wide(url);
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  request.lpVerb = L"open";
  request.lpFile = target.c_str();
  request.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&request) == 0) return std::unexpected(last_os_error_text());
  return {};
}

}  // namespace korva::platform
