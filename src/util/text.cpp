/*
 * Trims UTF-8 text and builds the blank test and the strict integer parser on that trimming.
 * Trimming measures one whitespace code point at a time from either end, so it cannot cut a
 * multi-byte character in half. The trimmed result is a view into the caller's text and must not
 * outlive it.
 */
#include "util/text.hpp"

#include <array>
#include <cstdint>

namespace korva::util {
namespace {

// Length in bytes of the White_Space code point starting at text[i], or 0 when there is none.
std::size_t space_at(std::string_view text, std::size_t i) {
  static constexpr std::array<std::string_view, 17> kMultiByte = {
      "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
      "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F"};
  static constexpr std::array<std::string_view, 2> kMoreMultiByte = {"\u205F", "\u3000"};
  const char c = text[i];
  // The range from tab to carriage return covers the five ASCII control characters 9 to 13.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  const std::string_view rest = text.substr(i);
  for (auto space : kMultiByte) {
    if (rest.starts_with(space)) return space.size();
  }
  for (auto space : kMoreMultiByte) {
    if (rest.starts_with(space)) return space.size();
  }
  return 0;
}

// Length of the White_Space code point ending just before text[end], or 0.
std::size_t space_before(std::string_view text, std::size_t end) {
  // No listed space is longer than three bytes. Requiring the match to be exactly size bytes long
  // makes it end at end: for U+00A0 (C2 A0), size 1 starts on A0 and fails, then size 2 matches.
  for (std::size_t size = 1; size <= 3 && size <= end; ++size) {
    const std::size_t start = end - size;
    if (space_at(text, start) == size) return size;
  }
  return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t size = space_at(text, begin);
    if (size == 0) break;
    begin += size;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t size = space_before(text, end);
    if (size == 0) break;
    end -= size;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::optional<int> parse_i32(std::string_view text) {
  std::string_view digits = trim(text);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    // Checked per digit so a long input cannot overflow the 64-bit value. 2147483648 passes here
    // because it is valid after a minus sign; the range check below refuses it without one.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
  return static_cast<int>(value);
}

std::string join_words(const std::vector<std::string>& words) {
  std::string joined;
  for (const auto& word : words) {
    // The address test keeps the separator after an empty first word: {"", "a"} becomes " a".
    if (!joined.empty() || &word != &words.front()) joined += ' ';
    joined += word;
  }
  return joined;
}

}  // namespace korva::util
