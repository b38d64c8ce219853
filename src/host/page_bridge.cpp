/*
 * Turns the text a page posts into a command call, and the command's result into reply text. A
 * message is parsed, then the document's origin is compared with the app's, then the message's key
 * with the bridge's; a call that passes both goes to bridge::dispatch with the window's table.
 * Parse failures and refusals are encoded like any other result, so the page sees one shape of
 * answer. The key is made once per bridge, written into the script and compared on each call, so a
 * script made by one bridge does not work with another.
 */
#include "host/page_bridge.hpp"

#include <array>

#include <sodium.h>

#include "bridge/dispatch.hpp"
#include "bridge/json_text.hpp"
#include "host/bridge_script.hpp"
#include "logs/panic.hpp"

namespace korva::host {
namespace {

// 128 random bits as hex: no page can guess it, and it needs no escaping inside a script string.
std::string make_bridge_key() {
  // sodium_init returns 1 when the library is already initialised, so only a negative value is a
  // failure. It has to come before the random bytes are drawn.
  if (sodium_init() < 0) panic("libsodium could not be initialised");
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // Sixteen bytes become 32 hex digits, and sodium_bin2hex also writes a closing NUL, hence 33
  // characters; the returned string leaves the NUL out.
  std::array<char, bytes.size() * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return std::string(hex.data(), bytes.size() * 2);
}

// The sizes must match first, because sodium_memcmp reads key.size() bytes from both sides. Its
// running time does not depend on where the bytes differ, so it does not tell how much of a key
// was right.
bool same_key(std::string_view given, std::string_view key) {
  return given.size() == key.size() && sodium_memcmp(given.data(), key.data(), key.size()) == 0;
}

}  // namespace

std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const auto authority_start = scheme_end + 3;
  const auto authority_end = url.find_first_of("/?#", authority_start);
  auto authority =
      url.substr(authority_start,
                 authority_end == std::string_view::npos ? std::string_view::npos : authority_end - authority_start);
  // Credentials never belong to the origin.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  std::string origin;
  for (char c : url.substr(0, authority_start))
    origin.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
  for (char c : authority) origin.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
  return origin;
}

bool is_web_address(std::string_view url) {
  const std::string origin = origin_of(url);
  return (origin.starts_with("http://") && origin.size() > 7) || (origin.starts_with("https://") && origin.size() > 8);
}

std::expected<PageCall, std::string> parse_page_message(std::string_view text) {
  auto parsed = bridge::parse_json_text(text);
  if (!parsed) {
    // Only the nesting error keeps its own wording; other parse errors collapse into one fixed
    // text.
    if (parsed.error().starts_with("JSON nested"))
      return std::unexpected("malformed bridge message: " + parsed.error());
    return std::unexpected(std::string("malformed bridge message"));
  }
  const nlohmann::json& message = *parsed;
  if (!message.is_object()) return std::unexpected(std::string("malformed bridge message"));
  const auto name = message.find("name");
  if (name == message.end() || !name->is_string()) {
    return std::unexpected(std::string("command name must be a string"));
  }
  PageCall call;
  call.name = name->get<std::string>();
  // Missing or null args become {}. Values of other types pass unchanged and are left to the
  // command to judge.
  if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
    call.args = *args;
  } else {
    call.args = nlohmann::json::object();
  }
  // A missing or non-string key is no parse error: it stays empty and is refused later, since its
  // size differs from the bridge key's 32.
  if (const auto key = message.find("key"); key != message.end() && key->is_string()) {
    call.key = key->get<std::string>();
  }
  return call;
}

std::string encode_reply(const bridge::CommandResult& result) {
  nlohmann::json reply;
  if (result) {
    reply = {{"ok", true}, {"value", *result}};
  } else {
    reply = {{"ok", false}, {"error", bridge::failure_record(result.error())}};
  }
  // Replacement characters keep a reply deliverable even if some text was not valid UTF-8.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string refused_origin_text(std::string_view origin) {
  return "calls from " + std::string(origin.empty() ? "an unknown origin" : origin) + " are not allowed";
}

PageBridge::PageBridge(const app::AppHandle& app, UpdaterPort& updater, AttentionPort& attention,
                       std::string app_origin)
    : app_(&app),
      table_(bridge::CommandTable::standard()),
      app_origin_(std::move(app_origin)),
      key_(make_bridge_key()) {
  bind_host_commands(table_, updater, attention);
}

std::string PageBridge::page_script() const {
  std::string script(bridge_script());
  const auto at = script.find(kBridgeKeyPlaceholder);
  // With the placeholder left in, the page would send the wrong key and have its calls refused, so
  // the launcher stops here instead.
  if (at == std::string::npos) panic("the page bridge script has no place for its key");
  script.replace(at, kBridgeKeyPlaceholder.size(), key_);
  return script;
}

// Each refusal calls done and returns at once; past both checks done is moved into dispatch, so
// one path only ever completes the call.
void PageBridge::handle(const PageCall& call, std::string_view document_url, bridge::Completion done) {
  const std::string document_origin = origin_of(document_url);
  if (document_origin != app_origin_) {
    done(std::unexpected(bridge::Failure(bridge::ErrorCode::refused, refused_origin_text(document_origin))));
    return;
  }
  if (!same_key(call.key, key_)) {
    done(std::unexpected(bridge::Failure(bridge::ErrorCode::refused, std::string(kOtherFrameText))));
    return;
  }
  bridge::dispatch(table_, *app_, call.name, call.args, std::move(done));
}

void PageBridge::handle_message(std::string_view text, std::string_view document_url,
                                std::function<void(std::string)> reply) {
  auto call = parse_page_message(text);
  if (!call) {
    reply(encode_reply(std::unexpected(bridge::Failure(bridge::ErrorCode::invalid_args, call.error()))));
    return;
  }
  // reply moves into the completion here and must not be used in this function afterwards; the
  // parse failure above has already returned.
  handle(*call, document_url,
         [reply = std::move(reply)](bridge::CommandResult result) { reply(encode_reply(result)); });
}

}  // namespace korva::host
