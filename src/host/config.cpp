/*
 * Fills the one EmbeddedConfig from literals and build-time macros, and stops the build when the
 * service address is undefined; webview2_fixed_runtime stays empty, so the installed runtime is
 * used.
 */
#include "host/config.hpp"

#include "app/app.hpp"
#include "host/config_values.hpp"

#ifndef KORVA_SERVICE_BASE_URL
#error "KORVA_SERVICE_BASE_URL is set by the build"
#endif

namespace korva::host {

EmbeddedConfig make_embedded_config() {
  EmbeddedConfig config;
  config.product_name = "Korva";
  config.version = KORVA_VERSION;
  config.identifier = std::string(app::kIdentifier);
  config.description = "Korva desktop launcher";
  config.package_name = "korva-launcher";
  config.service_base_url = KORVA_SERVICE_BASE_URL;
  config.app_origin = "korva://app";
  // Size first, then the minimum: 1280x800, not below 960x640.
  config.window = WindowConfig{"main", "Korva", 1280, 800, 960, 640};
  config.updater = UpdaterConfig{KORVA_UPDATE_ENDPOINT, KORVA_UPDATE_PUBKEY};
  return config;
}

}  // namespace korva::host
