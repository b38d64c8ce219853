#pragma once
// The one small interface a web-view backend implements (WebKitGTK here, WebView2 on Windows).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "host/assets.hpp"
#include "host/attention.hpp"
#include "host/config.hpp"

namespace korva::host {

struct WindowSpec {
  WindowConfig window;
  std::string scheme;  // the custom scheme serving the app, e.g. "korva"
  std::string host;    // its host, e.g. "app"
  std::string start_path = "/index.html";
  std::string bridge_script;  // injected into the top document before the page's scripts
  bool automation = false;    // let a WebDriver session drive this window
  std::string application_name;
  std::string application_version;
  std::filesystem::path data_dir;  // where the page's storage lives; the toolkit's default when empty
};

// What the window asks of the shell. All are called on the UI thread.
struct HostHooks {
  // Answers a request for a path of the app's own origin.
  std::function<std::expected<ServedAsset, std::string>(std::string_view request_path)> serve;
  // Handles one bridge message from the page; reply is called exactly once, on the UI thread.
  std::function<void(std::string_view message, std::string_view document_url, std::function<void(std::string)> reply)>
      on_message;
  // Opens an address outside the app (the caller has vetted that it is http or https).
  std::function<void(const std::string& url)> open_external;
};

class WebViewBackend {
 public:
  virtual ~WebViewBackend() = default;
  // Prepares the toolkit; the error describes why no window can be shown.
  virtual std::expected<void, std::string> init() = 0;
  virtual app::Executor& executor() = 0;
  // Creates the window and runs the event loop until the window is closed.
  virtual std::expected<void, std::string> run(const WindowSpec& spec, HostHooks hooks) = 0;
  // Hands one announcement to the page, on the UI thread; dropped unless the window shows the app's own origin.
  virtual void push_event(std::string_view name, const nlohmann::ordered_json& value) = 0;
  // A launched game process is running, on the UI thread: while it runs and the window is not in
  // front, the window holds as little memory as it can, and comes back as it was afterwards.
  virtual void game_started(std::uint32_t pid) = 0;
  // The page asks for the player, on the UI thread: unless the window is in front, a desktop
  // notification and the window's urgency mark until it comes to the front. Answers whether it showed.
  virtual bool request_attention(const AttentionAlert& alert) = 0;
  // The window could not be made (init or run failed with this text): tell the player where they
  // look, before the shell panics. A terminal already shows what standard error says.
  virtual void explain_start_failure(std::string_view /*error*/) {}
};

std::unique_ptr<WebViewBackend> make_web_view_backend();

}  // namespace korva::host
