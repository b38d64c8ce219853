#pragma once
// Parsing JSON text that arrives from outside (the page, the command line) with a nesting limit,
// so no input can make the recursive copies and dumps of nlohmann::json overflow the stack.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korva::bridge {

// Deeper than any record the commands read; anything beyond it is not a command argument.
inline constexpr int kMaxJsonDepth = 64;

// The parsed value, or the parser's reason (a nesting error names the limit).
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text, int max_depth = kMaxJsonDepth);

}  // namespace korva::bridge
