#pragma once
// The launcher's configuration, fixed when it is built: identity, the window, the service and the updater.
#include <string>

namespace korva::host {

struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct UpdaterConfig {
  std::string endpoint;    // with "{{target}}" and "{{current_version}}" still in it
  std::string public_key;  // Base64 of the minisign public-key file
};

struct EmbeddedConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string package_name;
  std::string service_base_url;
  std::string app_origin;  // the window's own origin, scheme and host
  WindowConfig window;
  UpdaterConfig updater;
  // A fixed WebView2 runtime's folder, relative to the launcher's; empty uses the installed runtime.
  std::string webview2_fixed_runtime;
};

// Builds the configuration from the values compiled in.
EmbeddedConfig make_embedded_config();

}  // namespace korva::host
