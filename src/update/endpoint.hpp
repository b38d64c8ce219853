#pragma once
// The update endpoint: its address for this build and what its answers mean.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korva::update {

inline constexpr std::string_view kNoSuccessText = "update endpoint did not respond with a successful status code";

// The platform name the endpoint and the "platforms" object use for this build.
std::string_view current_target();

struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;  // Base64 of the signature file
};

// The template with "{{target}}" and "{{current_version}}" replaced.
std::string render_endpoint(std::string_view endpoint_template, std::string_view target,
                            std::string_view current_version);

// Reads one answer: 204 is no update, another non-2xx status fails, a 2xx body is the update's JSON.
// An update whose version is not greater than the running one is no update either.
std::expected<std::optional<UpdateOffer>, std::string> read_endpoint_answer(long status, std::string_view body,
                                                                            std::string_view target,
                                                                            std::string_view current_version);

// How the page sees an offer.
nlohmann::json offer_to_json(const UpdateOffer& offer, std::string_view current_version);

}  // namespace korva::update
