#pragma once
// Semantic versions, compared by their precedence rules (pre-releases before the release).
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace korva::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; build metadata is dropped

  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]", an optional leading "v" allowed.
std::expected<Version, std::string> parse_version(std::string_view text);

}  // namespace korva::update
