#pragma once
// Talking to the service the game was given after "-reportUrl": reading the match and posting its result.
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulate.hpp"

namespace korva::devgame {

// The report address without surrounding blanks or a trailing slash, so paths can be appended.
std::string service_base(const std::string& report_url);

// The match's seats as the service knows them, read with the match's launch token.
std::expected<std::vector<Seat>, std::string> fetch_seats(const std::string& base, const std::string& match_id,
                                                          const std::string& auth_token);

// POSTs the JSON with the launch token as bearer; the error names the status and the service's "error" text.
std::expected<void, std::string> post_report(const std::string& url, const std::string& auth_token,
                                             const nlohmann::json& body);

}  // namespace korva::devgame
