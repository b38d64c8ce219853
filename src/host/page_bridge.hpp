#pragma once
// What the page's invoke(name, args) turns into: origin and key checks, dispatch through the window's
// command table (host rows bound), and the reply that resolves or rejects the page's promise. No GUI in here.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "bridge/commands.hpp"
#include "host/attention.hpp"
#include "host/host_commands.hpp"

namespace korva::host {

// One call as the page script sends it. No origin travels in the message: any frame could name any.
struct PageCall {
  std::string name;
  nlohmann::json args;
  std::string key;  // the bridge key, known only to the script in the window's top frame
};

// Where the bridge script carries its key until the bridge fills it in.
inline constexpr std::string_view kBridgeKeyPlaceholder = "{{bridge_key}}";

// "scheme://host[:port]" of a URL, lower-cased; empty when the URL has no authority.
std::string origin_of(std::string_view url);

// True for http and https addresses with a host, the only ones handed to the system browser.
bool is_web_address(std::string_view url);

// Parses the message text the page script posts: {"name": ..., "args": ..., "key": ...}.
std::expected<PageCall, std::string> parse_page_message(std::string_view text);

// The reply text the page script turns into a resolved or rejected promise:
// {"ok": true, "value": ...} or {"ok": false, "error": {"code", "text"}}.
std::string encode_reply(const bridge::CommandResult& result);

// "calls from " + origin + " are not allowed"
std::string refused_origin_text(std::string_view origin);

// What a message without the top frame's key is told.
inline constexpr std::string_view kOtherFrameText = "calls from other frames are not allowed";

class PageBridge {
 public:
  // Makes a fresh random key for this window; only page_script() hands it out. The ports answer the
  // table's host rows and must outlive the bridge.
  PageBridge(const app::AppHandle& app, UpdaterPort& updater, AttentionPort& attention, std::string app_origin);

  // The bridge script with this bridge's key, to be injected into the top frame only, before the
  // page's own scripts. Sub-frames (a sandboxed srcdoc frame, say) reach the message handler too,
  // but never this script's key.
  [[nodiscard]] std::string page_script() const;

  // Handles one call. The origin is the window's top document as the engine reports it (never what
  // the message says), and the message must carry the top frame's key (else code refused); `done`
  // is called exactly once, on the UI thread.
  void handle(const PageCall& call, std::string_view document_url, bridge::Completion done);

  // Parses the message, handles it and answers with the reply text.
  void handle_message(std::string_view text, std::string_view document_url, std::function<void(std::string)> reply);

 private:
  const app::AppHandle* app_;
  bridge::CommandTable table_;
  std::string app_origin_;
  std::string key_;
};

}  // namespace korva::host
