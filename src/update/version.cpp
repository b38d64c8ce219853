/*
 * Parses semantic versions and orders them by precedence. parse_version cuts off build metadata,
 * then the pre-release, and reads what is left as three numbers. The comparison relies on the form
 * the parser enforces, above all on numeric identifiers without leading zeros.
 */
#include "update/version.hpp"

#include <charconv>

namespace korva::update {
namespace {

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    // Empty parts are kept: "a..b" gives "a", "" and "b", and empty text gives one empty part.
    // That is how the identifier checks come to reject "1.0.0-".
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // Without leading zeros the longer number is the larger, so "9" ranks below "10" and digits of
    // any length compare without overflow.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // false orders before true, so 1.0.0, whose list is empty, ranks above 1.0.0-rc.1.
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // With all shared identifiers equal the longer list wins: 1.0.0-alpha ranks below 1.0.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

std::expected<Version, std::string> parse_version(std::string_view text) {
  const std::string invalid = "invalid version " + std::string(text);
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
  // Build metadata goes first because it may contain hyphens: in "1.0.0+a-b" the hyphen must not
  // start a pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (auto part : split(rest.substr(plus + 1), '.')) {
      if (!is_identifier(part)) return std::unexpected(invalid);
    }
    rest = rest.substr(0, plus);
  }
  Version version;
  // Only the first hyphen separates, so "1.0.0-rc-1" has the single identifier "rc-1".
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto part : split(rest.substr(dash + 1), '.')) {
      if (!is_identifier(part) || (is_digits(part) && part.size() > 1 && part.front() == '0')) {
        return std::unexpected(invalid);
      }
      version.pre_release.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3) return std::unexpected(invalid);
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto part = core[i];
    if (!is_digits(part) || (part.size() > 1 && part.front() == '0')) return std::unexpected(invalid);
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), *fields[i]);
    // from_chars reports an error for a number above 18446744073709551615, so an oversized field
    // is rejected and does not wrap.
    if (error != std::errc() || end != part.data() + part.size()) return std::unexpected(invalid);
  }
  return version;
}

}  // namespace korva::update
