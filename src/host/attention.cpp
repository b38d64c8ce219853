/*
 * Validates attention alerts from JSON, fits their text for display and passes them to the raise
 * callback. Parsing rejects wrong types and unknown kinds but shortens long text;
 * notification_text cuts the body further and escapes it where the notification server reads
 * markup. A request raises the alert first and then, if a log path is set, appends a JSON line
 * saying whether it was shown.
 */
#include "host/attention.hpp"

#include <array>

#include "platform/files.hpp"

namespace korva::host {
namespace {

constexpr std::array<std::string_view, 4> kAttentionKinds = {"match", "lobby", "message", "install"};

// The parsed message is valid UTF-8, so every byte that does not continue a sequence starts a character.
std::size_t characters_in(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
  return count;
}

// A missing field and one of another type give the same error; text over the limit is cut, not
// refused.
std::expected<std::string, std::string> text_field(const nlohmann::json& args, const char* name, std::size_t limit) {
  const auto field = args.find(name);
  if (field == args.end() || !field->is_string()) {
    return std::unexpected("attention " + std::string(name) + " must be a string");
  }
  return cut_text(field->get_ref<const std::string&>(), limit);
}

// Works in one pass over the input, so the ampersands it inserts are not escaped again.
std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// Limits count characters, not bytes, and the ellipsis takes one of them. "héllo" with limit 3
// becomes "hé…".
std::string cut_text(std::string_view text, std::size_t limit) {
  if (characters_in(text) <= limit) return std::string(text);
  // Without this return, limit - 1 below would wrap around to a huge value.
  if (limit == 0) return {};
  // Keep limit - 1 characters: the end of the last one kept is where the next one starts.
  std::size_t kept = 0;
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    // The counter advances only on bytes that start a character, so the cut never splits a
    // multi-byte sequence. In "héllo" with limit 3 it stops at byte 3, the first "l".
    if ((static_cast<unsigned char>(text[end]) & 0xC0U) != 0x80U && kept++ == limit - 1) break;
  }
  return std::string(text.substr(0, end)) + "\xE2\x80\xA6";  // …
}

AttentionAlert notification_text(const AttentionAlert& alert, bool server_reads_markup) {
  // Cutting comes before escaping, so an entity such as "&amp;" is never cut in half and counts as
  // one character.
  std::string body = cut_text(alert.body, kAttentionBodyShown);
  if (!server_reads_markup) return {alert.kind, alert.title, std::move(body)};
  return {alert.kind, escape_markup(alert.title), escape_markup(body)};
}

std::expected<AttentionAlert, std::string> parse_attention_alert(const nlohmann::json& args) {
  if (!args.is_object()) return std::unexpected(std::string("attention arguments must be an object"));
  const auto kind = args.find("kind");
  bool known = false;
  // The type is checked first because get<std::string> throws on a value that isn't a string.
  if (kind != args.end() && kind->is_string()) {
    for (const auto name : kAttentionKinds) known = known || kind->get<std::string>() == name;
  }
  if (!known) return std::unexpected(std::string("attention kind must be one of match, lobby, message, install"));
  auto title = text_field(args, "title", kAttentionTitleLimit);
  if (!title) return std::unexpected(title.error());
  // Only the title has to be non-empty; an empty body is accepted.
  if (title->empty()) return std::unexpected(std::string("attention title must not be empty"));
  auto body = text_field(args, "body", kAttentionBodyLimit);
  if (!body) return std::unexpected(body.error());
  return AttentionAlert{kind->get<std::string>(), std::move(*title), std::move(*body)};
}

std::string attention_log_line(const AttentionAlert& alert, bool shown) {
  const nlohmann::ordered_json line = {
      {"kind", alert.kind}, {"title", alert.title}, {"body", alert.body}, {"shown", shown}};
  // The ordered JSON type keeps the keys in the order written, and dump without indentation keeps
  // each record on one line.
  return line.dump() + "\n";
}

bridge::CommandResult AttentionBridge::request(const AttentionAlert& alert) {
  // Raised before logging because the record needs the outcome. A log error returned below
  // therefore doesn't mean that the alert wasn't shown.
  const bool shown = raise_(alert);
  if (!log_.empty()) {
    // One write per line, so alerts never interleave in the record.
    auto file = platform::open_append(log_);
    if (!file) return std::unexpected("attention log " + platform::display_path(log_) + ": " + file.error());
    if (!platform::write_once(*file, attention_log_line(alert, shown))) {
      return std::unexpected("attention log " + platform::display_path(log_) + ": write failed");
    }
  }
  return nlohmann::ordered_json{{"shown", shown}};
}

}  // namespace korva::host
