#pragma once
// The page's request for the player's attention: its arguments, the answer, and the test seam's
// record. Showing it (notification, urgency hint) is the window's business. No GUI in here.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/commands.hpp"

namespace korva::host {

// Counted in characters (code points): what the page's text is cut to (never refused for its length),
// and what a notification shows of a body, so a long message still alerts, readably.
inline constexpr std::size_t kAttentionTitleLimit = 256;
inline constexpr std::size_t kAttentionBodyLimit = 1024;
inline constexpr std::size_t kAttentionBodyShown = 200;

// When set, every alert the page asks for is appended to this file as one JSON line.
inline constexpr const char* kAttentionLogVariable = "KORVA_ATTENTION_LOG";

struct AttentionAlert {
  std::string kind;  // match, lobby, message or install
  std::string title;
  std::string body;
};

// Checks the page's arguments {kind, title, body}; the error is the text the page is told.
std::expected<AttentionAlert, std::string> parse_attention_alert(const nlohmann::json& args);

// `text` cut to at most `limit` characters, the last of them "…" when anything was cut.
std::string cut_text(std::string_view text, std::size_t limit);

// The alert as a notification server is handed it: the body cut to kAttentionBodyShown, and title and body
// escaped when the server reads markup, so a message's text never becomes a link or a picture.
AttentionAlert notification_text(const AttentionAlert& alert, bool server_reads_markup);

// The seam's line: {"kind","title","body","shown"} and a newline.
std::string attention_log_line(const AttentionAlert& alert, bool shown);

// What the page bridge asks; answers {"shown": bool} on the UI thread, at once.
class AttentionPort {
 public:
  virtual ~AttentionPort() = default;
  virtual bridge::CommandResult request(const AttentionAlert& alert) = 0;
};

class AttentionBridge final : public AttentionPort {
 public:
  // `raise` shows the alert unless the window is in front and answers whether it did; the alert is
  // also recorded in `log` when that is not empty.
  AttentionBridge(std::function<bool(const AttentionAlert&)> raise, std::filesystem::path log)
      : raise_(std::move(raise)), log_(std::move(log)) {}

  bridge::CommandResult request(const AttentionAlert& alert) override;

 private:
  std::function<bool(const AttentionAlert&)> raise_;
  std::filesystem::path log_;
};

}  // namespace korva::host
