/*
 * Checks the functions between the updater and its endpoint without a network: statuses and bodies
 * are passed in as literals. read_endpoint_answer has three outcomes that the tests keep apart: an
 * error text, a success without an offer, and a success with one. The installed version is 0.1.14
 * throughout, so a well-formed answer yields an offer only when its version is newer than that.
 */
#include <gtest/gtest.h>

#include "update/endpoint.hpp"

namespace korva::update {
namespace {

constexpr std::string_view kTarget = "linux-x86_64";

TEST(EndpointTest, FillsTheTemplate) {
  EXPECT_EQ(
      render_endpoint("https://api.example/api/updates/launcher/{{target}}/{{current_version}}", kTarget, "0.1.14"),
      "https://api.example/api/updates/launcher/linux-x86_64/0.1.14");
}

TEST(EndpointTest, StatusWithoutUpdate) {
  EXPECT_EQ(read_endpoint_answer(204, "", kTarget, "0.1.14"), std::nullopt);
  // 199 sits just below the 2xx range and 301 above it. The body offers 9.0.0, so a reader that
  // skipped the status would return an offer here instead of the error.
  for (long status : {301L, 404L, 500L, 503L, 199L}) {
    const auto answer = read_endpoint_answer(status, R"({"version":"9.0.0"})", kTarget, "0.1.14");
    ASSERT_FALSE(answer) << status;
    EXPECT_EQ(answer.error(), "update endpoint did not respond with a successful status code");
  }
}

TEST(EndpointTest, OffersOnlyNewerVersions) {
  // Semantic versioning decides: 0.1.14-rc.1 ranks below 0.1.14, and build metadata does not
  // count, so 0.1.14+rebuild equals the installed version.
  const struct {
    const char* version;
    bool offered;
  } cases[] = {{"0.1.15", true},  {"0.2.0", true},        {"0.1.14", false},
               {"0.1.13", false}, {"0.1.14-rc.1", false}, {"0.1.14+rebuild", false}};
  for (const auto& [version, offered] : cases) {
    const std::string body =
        std::string(R"({"version":")") + version +
        R"(","notes":"n","pub_date":"2026-12-01T00:00:00Z","url":"https://x/p","signature":"c2ln"})";
    const auto answer = read_endpoint_answer(200, body, kTarget, "0.1.14");
    // A version that is not newer is a successful answer holding nothing, not an error, hence the
    // check in two steps.
    ASSERT_TRUE(answer) << version << ": " << answer.error();
    EXPECT_EQ(answer->has_value(), offered) << version;
  }
}

TEST(EndpointTest, ReadsDirectAndPerPlatformLocations) {
  const auto direct = read_endpoint_answer(
      200, R"({"version":"0.2.0","notes":"Fixes","pub_date":"2026-12-01","url":"https://d/p","signature":"c2ln"})",
      kTarget, "0.1.14");
  ASSERT_TRUE(direct && *direct);
  EXPECT_EQ((*direct)->url, "https://d/p");
  EXPECT_EQ((*direct)->signature, "c2ln");
  EXPECT_EQ((*direct)->notes, "Fixes");
  EXPECT_EQ((*direct)->pub_date, "2026-12-01");

  // notes and pub_date are left out and the answer still succeeds; url and signature come from the
  // entry whose key equals kTarget.
  const auto per_platform = read_endpoint_answer(200, R"({"version":"0.2.0","platforms":{
      "windows-x86_64":{"url":"https://w/p.msi","signature":"dw=="},
      "linux-x86_64":{"url":"https://l/p","signature":"bA=="}}})",
                                                 kTarget, "0.1.14");
  ASSERT_TRUE(per_platform && *per_platform);
  EXPECT_EQ((*per_platform)->url, "https://l/p");
  EXPECT_EQ((*per_platform)->signature, "bA==");
}

TEST(EndpointTest, MalformedAnswersFailClearly) {
  // A wrong type is refused rather than converted: the number 2 does not become the version "2".
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {"not json", "update response is not a JSON object"},
      {"[]", "update response is not a JSON object"},
      {R"({"url":"u","signature":"s"})", "update response is missing `version`"},
      {R"({"version":2,"url":"u","signature":"s"})", "update response field `version` is not text"},
      {R"({"version":"0.2.0","signature":"s"})", "update response is missing `url`"},
      {R"({"version":"0.2.0","url":"u"})", "update response is missing `signature`"},
      {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "update response has no package for platform linux-x86_64"},
      {R"({"version":"next","url":"u","signature":"s"})", "update response: invalid version next"},
  };
  for (const auto& [body, error] : cases) {
    const auto answer = read_endpoint_answer(200, body, kTarget, "0.1.14");
    ASSERT_FALSE(answer) << body;
    EXPECT_EQ(answer.error(), error) << body;
  }
}

TEST(EndpointTest, PageSeesTheOfferInCamelCase) {
  const UpdateOffer offer{"0.2.0", "Fixes", "2026-12-01", "https://d/p", "c2ln"};
  // The whole object is compared, so an extra key such as url or signature would fail the test.
  EXPECT_EQ(offer_to_json(offer, "0.1.14"),
            (nlohmann::json{
                {"version", "0.2.0"}, {"currentVersion", "0.1.14"}, {"notes", "Fixes"}, {"pubDate", "2026-12-01"}}));
}

}  // namespace
}  // namespace korva::update
