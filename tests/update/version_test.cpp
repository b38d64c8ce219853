/*
 * Checks parse_version and the comparison of its results: precedence between pairs, equality that
 * disregards build metadata, and an error that quotes the rejected text.
 */
#include <gtest/gtest.h>

#include "update/version.hpp"

namespace korva::update {
namespace {

struct Ordered {
  const char* lower;
  const char* higher;
};

TEST(VersionTest, OrdersByPrecedence) {
  // Pairs such as 0.1.9 before 0.1.10 and beta.2 before beta.11 fail if numbers are compared as
  // text; the last pair also needs a leading v to be accepted.
  const Ordered cases[] = {
      {"0.1.14", "0.1.15"},
      {"0.1.14", "0.2.0"},
      {"0.9.9", "1.0.0"},
      {"0.1.9", "0.1.10"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"0.1.14", "v0.1.15"},
  };
  for (const auto& [lower, higher] : cases) {
    const auto a = parse_version(lower);
    const auto b = parse_version(higher);
    // ASSERT ends the test here, before the dereferences below could touch a failed parse.
    ASSERT_TRUE(a && b) << lower << " / " << higher;
    EXPECT_LT(*a, *b) << lower << " < " << higher;
    EXPECT_GT(*b, *a) << higher << " > " << lower;
  }
}

TEST(VersionTest, BuildMetadataDoesNotCount) { EXPECT_EQ(*parse_version("0.1.14+build.7"), *parse_version("0.1.14")); }

TEST(VersionTest, RejectsMalformedText) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1..3", "latest",
                           " 1.2.3", "1.2.3-a..b", "99999999999999999999.0.0"}) {
    const auto parsed = parse_version(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), "invalid version " + std::string(text));
  }
}

}  // namespace
}  // namespace korva::update
