/*
 * Fills in the update address template and turns the server's answer into an offer, no offer or an
 * error text. read_endpoint_answer checks the status first, then the JSON fields, and compares
 * versions last. An empty optional means there is nothing newer, which callers must keep apart
 * from an error.
 */
#include "update/endpoint.hpp"

#include "update/version.hpp"

namespace korva::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the placeholder is
  // not expanded again and cannot loop forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A null field counts as absent, which gives an empty string if it is optional. A value of another
// type is an error even for an optional field.
std::expected<std::string, std::string> text_field(const nlohmann::json& object, const char* name, bool required) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) {
    if (required) return std::unexpected("update response is missing `" + std::string(name) + "`");
    return std::string();
  }
  if (!found->is_string()) return std::unexpected("update response field `" + std::string(name) + "` is not text");
  return found->get<std::string>();
}

}  // namespace

std::string_view current_target() {
#if defined(_WIN32)
  return "windows-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-x86_64";
#endif
}

std::string render_endpoint(std::string_view endpoint_template, std::string_view target,
                            std::string_view current_version) {
  std::string url(endpoint_template);
  // For example, "/{{target}}/{{current_version}}" with linux-x86_64 and 1.2.0 becomes
  // "/linux-x86_64/1.2.0".
  replace_all(url, "{{target}}", target);
  replace_all(url, "{{current_version}}", current_version);
  return url;
}

std::expected<std::optional<UpdateOffer>, std::string> read_endpoint_answer(long status, std::string_view body,
                                                                            std::string_view target,
                                                                            std::string_view current_version) {
  // Tested before the general success range, because 204 has no body and would fail as JSON.
  if (status == 204) return std::nullopt;
  if (status < 200 || status > 299) return std::unexpected(std::string(kNoSuccessText));

  // With exceptions turned off, bad JSON comes back as a discarded value that the next line tests.
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return std::unexpected(std::string("update response is not a JSON object"));

  UpdateOffer offer;
  auto version = text_field(json, "version", true);
  if (!version) return std::unexpected(version.error());
  offer.version = *version;
  auto notes = text_field(json, "notes", false);
  if (!notes) return std::unexpected(notes.error());
  offer.notes = *notes;
  auto pub_date = text_field(json, "pub_date", false);
  if (!pub_date) return std::unexpected(pub_date.error());
  offer.pub_date = *pub_date;

  // The url and signature sit either at the top level or in the entry for this target under
  // "platforms". Once "platforms" is present and not null, a missing entry is an error, with no
  // return to the top level.
  const nlohmann::json* location = &json;
  if (const auto platforms = json.find("platforms"); platforms != json.end() && !platforms->is_null()) {
    const auto entry = platforms->is_object() ? platforms->find(std::string(target)) : platforms->end();
    if (!platforms->is_object() || entry == platforms->end() || !entry->is_object()) {
      return std::unexpected("update response has no package for platform " + std::string(target));
    }
    location = &*entry;
  }
  auto url = text_field(*location, "url", true);
  if (!url) return std::unexpected(url.error());
  offer.url = *url;
  auto signature = text_field(*location, "signature", true);
  if (!signature) return std::unexpected(signature.error());
  offer.signature = *signature;

  // Compared only after the fields have been read, so an incomplete answer is an error even when
  // its version is not newer.
  const auto offered = parse_version(offer.version);
  if (!offered) return std::unexpected("update response: " + offered.error());
  const auto running = parse_version(current_version);
  if (!running) return std::unexpected("running " + running.error());
  // Only a strictly newer version counts: when 1.2.0 is running, an offer of 1.2.0 or 1.1.0 gives
  // no update.
  if (!(*offered > *running)) return std::nullopt;
  return offer;
}

// The url and signature are left out of this JSON, so whoever installs the update needs the
// UpdateOffer itself.
nlohmann::json offer_to_json(const UpdateOffer& offer, std::string_view current_version) {
  return {{"version", offer.version},
          {"currentVersion", std::string(current_version)},
          {"notes", offer.notes},
          {"pubDate", offer.pub_date}};
}

}  // namespace korva::update
