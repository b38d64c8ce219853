#include <windows.h>
#include <shellapi.h>

#include "platform/external.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/win32/wide.hpp"

namespace korva::platform {
namespace {

// The shell hands the target to its default handler as one parameter; no command interpreter reads it.
std::expected<void, std::string> shell_open(const std::wstring& target) {
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  request.lpVerb = L"open";
  request.lpFile = target.c_str();
  request.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&request) == 0) return std::unexpected(last_os_error_text());
  return {};
}

}  // namespace

std::expected<void, std::string> open_in_system_browser(const std::string& url) {
  return shell_open(win32::to_wide(url));
}

std::expected<void, std::string> open_folder(const std::filesystem::path& folder) {
  if (!platform::is_directory(folder)) return std::unexpected(os_error_text(ERROR_DIRECTORY));
  // A folder opens in Explorer; the absolute path keeps the shell from searching for the name.
  return shell_open(absolute_path(folder).wstring());
}

}  // namespace korva::platform
