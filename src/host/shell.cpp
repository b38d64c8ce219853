#include "host/shell.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/app.hpp"
#include "game/launch.hpp"
#include "host/assets.hpp"
#include "host/attention.hpp"
#include "host/bridge_script.hpp"
#include "host/config.hpp"
#include "host/page_bridge.hpp"
#include "host/updater_port.hpp"
#include "host/web_view.hpp"
#include "logs/launcher_log.hpp"
#include "logs/panic.hpp"
#include "platform/env.hpp"
#include "platform/external.hpp"
#include "platform/private_files.hpp"
#include "platform/thread.hpp"
#include "platform/utf8.hpp"
#include "update/endpoint.hpp"
#include "update/updater.hpp"

namespace korva::host {
namespace {

constexpr std::size_t kMaterialiseStack = std::size_t{8} << 20U;

struct Materialised {
  EmbeddedConfig config;
  EmbeddedAssets assets;
};

// The configuration and the asset index are built on a thread of their own with a known stack.
Materialised materialise() {
  std::optional<Materialised> made;
  bool panicked = false;
  auto started = platform::run_on_sized_thread(kMaterialiseStack, [&made, &panicked] {
    try {
      made.emplace(Materialised{make_embedded_config(), EmbeddedAssets(embedded_asset_table())});
    } catch (...) {
      panicked = true;
    }
  });
  if (!started) panic("unable to create thread with 8MiB stack");
  if (panicked || !made) {
    std::fputs("thread panicked while building the launcher configuration\n", stderr);
    std::fflush(stderr);
    std::_Exit(kPanicExitStatus);
  }
  return std::move(*made);
}

}  // namespace

void run_shell() {
  auto backend = make_web_view_backend();
  Materialised built = materialise();
  const EmbeddedConfig& config = built.config;

  // A fixed WebView2 runtime shipped beside the launcher would be named here; this build uses the installed one.
  if (!config.webview2_fixed_runtime.empty()) {
    if (auto self = platform::current_executable_path()) {
      platform::set_env_var(
          "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
          platform::path_to_utf8(self->parent_path() / platform::path_from_utf8(config.webview2_fixed_runtime)));
    }
  }
  if (auto ready = backend->init(); !ready) {
    backend->explain_start_failure(ready.error());
    panic("error while running Korva launcher: " + ready.error());
  }
  // Announcements come from workers; the page hears them on the UI thread, only at the app's own origin.
  WebViewBackend* window = backend.get();
  const app::AppHandle app(backend->executor(), [window](std::string_view name, const nlohmann::ordered_json& value) {
    // A started game is the window's own business; the page learns about matches from the service.
    if (name == game::kGameStartedEvent) {
      const auto pid = value.value("pid", std::uint32_t{0});
      if (pid != 0) window->executor().post_to_ui([window, pid] { window->game_started(pid); });
      return;
    }
    window->executor().post_to_ui([window, name = std::string(name), value] { window->push_event(name, value); });
  });
  const auto data_dir = app.launcher_data_dir();

  update::UpdaterSettings settings;
  settings.endpoint_template = config.updater.endpoint;
  settings.public_key = config.updater.public_key;
  settings.current_version = config.version;
  settings.target = std::string(update::current_target());
  settings.download_parent = data_dir ? *data_dir / "updates" : std::filesystem::path();
  UpdaterBridge updater(std::make_shared<update::Updater>(std::move(settings)));
  // The test seam: with the variable set, every alert the page asks for is also recorded there.
  AttentionBridge attention([window](const AttentionAlert& alert) { return window->request_attention(alert); },
                            platform::path_from_utf8(platform::env_var(kAttentionLogVariable).value_or("")));
  PageBridge page(app, updater, attention, config.app_origin);

  WindowSpec spec;
  spec.window = config.window;
  spec.scheme = config.app_origin.substr(0, config.app_origin.find(':'));
  spec.host = config.app_origin.substr(config.app_origin.find("://") + 3);
  spec.bridge_script = page.page_script();
  // WebKitWebDriver starts the launcher with this variable set; only then may a session drive it.
  spec.automation = platform::env_var("WEBKIT_INSPECTOR_SERVER").has_value();
  spec.application_name = config.product_name;
  spec.application_version = config.version;
  if (data_dir) spec.data_dir = *data_dir / "webview";

  HostHooks hooks;
  hooks.serve = [&built](std::string_view path) { return built.assets.serve(path); };
  hooks.on_message = [&page](std::string_view message, std::string_view url, std::function<void(std::string)> reply) {
    page.handle_message(message, url, std::move(reply));
  };
  hooks.open_external = [&app](const std::string& url) {
    if (auto opened = platform::open_in_system_browser(url); !opened) {
      logs::append_launcher_log(app, "open in browser failed: " + opened.error());
    }
  };

  if (auto ran = backend->run(spec, std::move(hooks)); !ran) {
    backend->explain_start_failure(ran.error());
    panic("error while running Korva launcher: " + ran.error());
  }
  // The window is gone: the process ends here, whatever workers are still busy.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace korva::host
