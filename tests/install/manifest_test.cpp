/*
 * Checks how release JSON becomes a typed manifest, how one artifact is picked from it, and how
 * digests are made and compared. Two builders produce valid JSON, and the tests then extend or
 * spoil one part of it before decoding. Decoding yields either a manifest or an error text, so the
 * result is tested before it is dereferenced, and selection then works on the decoded manifest.
 * The tests share no state.
 */
#include <gtest/gtest.h>

#include "install/digest.hpp"
#include "install/manifest.hpp"

namespace korva::install {
namespace {

using nlohmann::json;

// These four keys are enough for a successful decode. The optional archiveFormat and chunks are
// left out so that a test can add them, and the short sha256 is fine because decoding does not
// check its length.
json artifact(const std::string& platform = "windows", const std::string& kind = "game",
              const std::string& url = "http://example.invalid/a.tar.gz") {
  return {{"platform", platform}, {"kind", kind}, {"url", url}, {"sha256", "ab"}};
}

// Callers wrap even a single artifact in json::array, because the decoder refuses anything but a
// sequence under this key.
json manifest_with(json artifacts) {
  return {{"gameVersion", "1.2.3"}, {"launcherVersion", "0.1.14"}, {"artifacts", std::move(artifacts)}};
}

TEST(ManifestTest, ReadsEveryFieldAndIgnoresUnknownKeys) {
  json chunked = artifact();
  chunked["archiveFormat"] = "zip";
  chunked["extra"] = {{"nested", true}};
  // 4294967295 is the largest value a u32 holds, so the index must survive without narrowing or a
  // sign. It stands before index 0 to show that decoding keeps the order of the array and does not
  // sort.
  chunked["chunks"] = json::array({{{"index", 4294967295U}, {"url", "u1"}, {"sha256", "s1"}, {"note", 1}},
                                   {{"index", 0}, {"url", "u0"}, {"sha256", "s0"}}});
  const auto manifest = decode_release_manifest(manifest_with(json::array({chunked})));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->game_version, "1.2.3");
  const auto& only = manifest->artifacts.at(0);
  EXPECT_EQ(only.archive_format, "zip");
  ASSERT_TRUE(only.chunks);
  EXPECT_EQ(only.chunks->at(0).index, 4294967295U);
  EXPECT_EQ(only.chunks->at(1).url, "u0");
}

TEST(ManifestTest, NullMeansAbsentForFormatAndChunks) {
  json with_nulls = artifact();
  with_nulls["archiveFormat"] = nullptr;
  with_nulls["chunks"] = nullptr;
  // The second artifact lacks both keys altogether, so one loop shows that null and a missing key
  // decode alike.
  const auto manifest = decode_release_manifest(manifest_with(json::array({with_nulls, artifact()})));
  ASSERT_TRUE(manifest) << manifest.error();
  for (const auto& item : manifest->artifacts) {
    EXPECT_FALSE(item.archive_format);
    EXPECT_FALSE(item.chunks);
    EXPECT_EQ(archive_format_of(item), "tar.gz");
  }
}

TEST(ManifestTest, RefusalsNameTheKey) {
  // The index is taken as json so that a row can pass a negative number, a fraction or a string.
  // The rest of the chunk stays valid, leaving the index as the one thing to refuse.
  const auto with_chunk_index = [](json index) {
    json item = artifact();
    item["chunks"] = json::array({{{"index", std::move(index)}, {"url", "u"}, {"sha256", "s"}}});
    return manifest_with(json::array({item}));
  };
  json missing_url = artifact();
  missing_url.erase("url");
  json format_number = artifact();
  format_number["archiveFormat"] = 5;
  json sha_null = artifact();
  sha_null["sha256"] = nullptr;

  // Each reason starts with the path to the bad value, positions included. A whole number outside
  // the u32 range is an invalid value, while a fraction or a string is an invalid type. 1e2 counts
  // as a fraction because the parser stores exponent notation as floating point, so it is reported
  // as 100.0.
  const std::vector<std::pair<json, std::string>> cases = {
      {json{{"artifacts", json::array()}}, "missing field `gameVersion`"},
      {json{{"gameVersion", 5}, {"artifacts", json::array()}},
       "gameVersion: invalid type: integer `5`, expected a string"},
      {json{{"gameVersion", "1"}, {"artifacts", nullptr}}, "artifacts: invalid type: null, expected a sequence"},
      {json::array(), "invalid type: sequence, expected struct ReleaseManifest"},
      {manifest_with(json::array({"x"})), "artifacts[0]: invalid type: string \"x\", expected struct ReleaseArtifact"},
      {manifest_with(json::array({missing_url})), "artifacts[0]: missing field `url`"},
      {manifest_with(json::array({format_number})),
       "artifacts[0].archiveFormat: invalid type: integer `5`, expected a string"},
      {manifest_with(json::array({sha_null})), "artifacts[0].sha256: invalid type: null, expected a string"},
      {with_chunk_index(4294967296ULL),
       "artifacts[0].chunks[0].index: invalid value: integer `4294967296`, expected u32"},
      {with_chunk_index(-1), "artifacts[0].chunks[0].index: invalid value: integer `-1`, expected u32"},
      {with_chunk_index(1.5), "artifacts[0].chunks[0].index: invalid type: floating point `1.5`, expected u32"},
      {with_chunk_index(json::parse("1e2")),
       "artifacts[0].chunks[0].index: invalid type: floating point `100.0`, expected u32"},
      {with_chunk_index("1"), "artifacts[0].chunks[0].index: invalid type: string \"1\", expected u32"},
  };
  for (const auto& [value, reason] : cases) {
    const auto manifest = decode_release_manifest(value);
    ASSERT_FALSE(manifest) << value.dump();
    EXPECT_EQ(manifest.error(), reason) << value.dump();
  }
}

TEST(ManifestTest, SelectsTheFirstExactWindowsGameArtifact) {
  // The near misses in case and trailing space come first and carry the default url, so a looser
  // comparison would return that url instead. The two exact matches differ only in url, which
  // shows that the earlier one wins.
  const auto manifest = decode_release_manifest(manifest_with(
      json::array({artifact("Windows"), artifact("windows ", "game"), artifact("windows", "Game"), artifact("linux"),
                   artifact("windows", "game", "http://first"), artifact("windows", "game", "http://second")})));
  ASSERT_TRUE(manifest);
  const auto chosen = select_game_artifact(*manifest);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->url, "http://first");

  const auto none = decode_release_manifest(manifest_with(json::array({artifact("Windows")})));
  ASSERT_TRUE(none);
  EXPECT_EQ(select_game_artifact(*none).error(), "No game artifact for windows");
}

TEST(DigestTest, MatchesFoldOnlyAsciiCase) {
  const std::string digest = sha256_hex("abc");
  // This is the well-known SHA-256 test value for "abc", and it also pins the output to lower-case
  // hex.
  EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string upper = digest;
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(digests_match(digest, upper));
  // Nothing is trimmed or stripped before comparing: an added space, an algorithm prefix or a
  // missing digit each make the match fail.
  EXPECT_FALSE(digests_match(digest, digest + " "));
  EXPECT_FALSE(digests_match(digest, "sha256:" + digest));
  EXPECT_FALSE(digests_match(digest, digest.substr(1)));
}

}  // namespace
}  // namespace korva::install
