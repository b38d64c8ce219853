#pragma once
// Small text helpers shared by the modules.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::util {

// Removes leading and trailing Unicode White_Space from UTF-8 text.
std::string_view trim(std::string_view text);

// True when the text is empty once trimmed.
bool is_blank(std::string_view text);

// A trimmed optional sign and ASCII digits that fit a signed 32-bit integer; nothing else parses.
std::optional<int> parse_i32(std::string_view text);

// The elements joined with single spaces.
std::string join_words(const std::vector<std::string>& words);

}  // namespace korva::util
