#pragma once
// The WebView2 backend: one Win32 window whose client area is a WebView2 controller serving the app
// from its own scheme. The runtime is reached through its loader's two entry points, so a test can
// hand in a stand-in runtime of its own.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/web_view.hpp"
#include "host/win32/webview2.hpp"

namespace korva::host::win32 {

using CreateEnvironmentEntry =
    HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);
using AvailableVersionEntry = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

struct WebView2Entries {
  CreateEnvironmentEntry create_environment = nullptr;
  AvailableVersionEntry available_version = nullptr;
};

// WebView2Loader.dll from the launcher's own folder (never the search path).
std::expected<WebView2Entries, std::string> load_webview2_loader();

struct Win32BackendOptions {
  std::function<std::expected<WebView2Entries, std::string>()> load = load_webview2_loader;
  // The test seam: each thing the window did to the desktop (a flash, a notification), as one line.
  std::function<void(std::string_view)> trace;
  // A start that fails tells the player in a message box; tests that expect the failure say no.
  bool failure_dialog = true;
};

std::unique_ptr<WebViewBackend> make_webview2_backend(Win32BackendOptions options);

// What the player is told when the window cannot be made; `missing_runtime` when no runtime is there.
std::wstring start_failure_message(std::string_view error, bool missing_runtime);

}  // namespace korva::host::win32
