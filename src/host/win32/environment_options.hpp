#pragma once
// The options the host creates the WebView2 environment with: the app's own scheme, registered as
// secure and with an authority, and the runtime version the SDK was built against.
#include <string>

#include "host/win32/webview2.hpp"

namespace korva::host::win32 {

struct EnvironmentSettings {
  std::wstring scheme;                  // "korva"
  std::wstring allowed_origin;          // "korva://app": the one origin that may use the scheme
  std::wstring target_browser_version;  // the SDK's CORE_WEBVIEW_TARGET_PRODUCT_VERSION
  std::wstring additional_browser_arguments;
};

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const EnvironmentSettings& settings);

}  // namespace korva::host::win32
