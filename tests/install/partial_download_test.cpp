#include <gtest/gtest.h>

#include "install/download.hpp"
#include "platform/file_io.hpp"
#include "support/temp_env.hpp"
#include "support/test_server.hpp"

namespace korva::install {
namespace {

using test::Route;
using test::TestServer;
using namespace std::chrono_literals;

class DownloadTest : public test::TempDataTest {
 protected:
  std::expected<void, std::string> fetch(const ReleaseArtifact& artifact) {
    auto file = platform::open_write_truncate(archive_path());
    EXPECT_TRUE(file);
    http::Options options;
    options.stall_limit = 300ms;
    return fetch_game_archive(artifact, *file, options);
  }
  [[nodiscard]] std::filesystem::path archive_path() const { return root_ / "archive.bin"; }
  [[nodiscard]] std::string on_disk() const { return test::read_file(archive_path()); }

  ReleaseArtifact chunked(const std::vector<std::pair<std::uint32_t, std::string>>& order, const std::string& whole) {
    ReleaseArtifact artifact{.platform = "windows",
                             .kind = "game",
                             .url = server_.url("/unused"),
                             .sha256 = sha256_hex(whole),
                             .archive_format = {},
                             .chunks = std::vector<ReleaseArtifactChunk>{}};
    for (const auto& [index, path] : order) {
      artifact.chunks->push_back({index, server_.url(path), sha256_hex(bodies_.at(path))});
    }
    return artifact;
  }
  void serve(const std::string& path, const std::string& body) {
    bodies_[path] = body;
    server_.route(path, {.body = body});
  }

  TestServer server_;
  std::map<std::string, std::string> bodies_;
};

TEST_F(DownloadTest, OnePieceWritesTheBodyAndFailuresLeaveTheFileEmpty) {
  serve("/whole", "the whole archive");
  server_.route("/gone", {.status = 404, .body = "not here"});
  server_.route("/cut", {.body = std::string(50000, 'c'), .stall_after = 20000});

  ReleaseArtifact artifact{.platform = "windows",
                           .kind = "game",
                           .url = server_.url("/whole"),
                           .sha256 = "x",
                           .archive_format = {},
                           .chunks = std::vector<ReleaseArtifactChunk>{}};
  ASSERT_TRUE(fetch(artifact));
  EXPECT_EQ(on_disk(), "the whole archive");

  artifact.url = server_.url("/gone");
  const auto gone = fetch(artifact);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Download failed with status 404 Not Found for " + server_.url("/gone"));
  EXPECT_EQ(on_disk(), "");

  artifact.url = server_.url("/cut");
  const auto cut = fetch(artifact);
  ASSERT_FALSE(cut);
  EXPECT_EQ(on_disk(), "") << "a transfer that died midway leaves nothing behind";
}

TEST_F(DownloadTest, ChunksAreJoinedInStableIndexOrder) {
  serve("/a", "AAA");
  serve("/b", "BBB");
  serve("/c", "CCC");
  serve("/d", "DDD");
  // Indices 2, 0, 1 and a duplicate 0 that must stay after the first 0.
  const auto artifact = chunked({{2, "/c"}, {0, "/a"}, {1, "/d"}, {0, "/b"}}, "AAABBBDDDCCC");
  const auto done = fetch(artifact);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(on_disk(), "AAABBBDDDCCC");
}

TEST_F(DownloadTest, AFailedChunkLeavesExactlyTheEarlierChunks) {
  serve("/0", "zero-");
  serve("/1", "one-");
  serve("/2", "two");
  server_.route("/404", {.status = 404});
  server_.route("/stall", {.body = std::string(40000, 's'), .stall_after = 10000});

  auto corrupt = chunked({{0, "/0"}, {1, "/1"}, {2, "/2"}}, "zero-one-two");
  corrupt.chunks->at(1).sha256 = sha256_hex("something else");
  const auto bad_digest = fetch(corrupt);
  ASSERT_FALSE(bad_digest);
  EXPECT_EQ(bad_digest.error(), "Chunk 1 failed checksum verification.");
  EXPECT_EQ(on_disk(), "zero-");
  EXPECT_EQ(server_.hits("/2"), 0) << "no chunk after the failing one is requested";

  for (const std::string path : {"/404", "/stall"}) {
    auto failing = chunked({{0, "/0"}, {1, "/1"}}, "zero-one-");
    failing.chunks->at(1).url = server_.url(path);
    ASSERT_FALSE(fetch(failing)) << path;
    EXPECT_EQ(on_disk(), "zero-") << path;
  }

  auto wrong_whole = chunked({{0, "/0"}, {1, "/1"}}, "not the concatenation");
  const auto whole = fetch(wrong_whole);
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error(), "Downloaded game archive failed checksum verification.");
  EXPECT_EQ(on_disk(), "zero-one-");
}

TEST_F(DownloadTest, AnEmptyChunkListDownloadsTheUrl) {
  serve("/whole", "one piece");
  ReleaseArtifact artifact{.platform = "windows",
                           .kind = "game",
                           .url = server_.url("/whole"),
                           .sha256 = "x",
                           .archive_format = {},
                           .chunks = std::vector<ReleaseArtifactChunk>{}};
  ASSERT_TRUE(fetch(artifact));
  EXPECT_EQ(on_disk(), "one piece");
}

TEST_F(DownloadTest, VerifyFileStreamsAndNamesTheFile) {
  test::write_file(archive_path(), "content");
  EXPECT_TRUE(verify_file_sha256(archive_path(), sha256_hex("content")));
  const auto mismatch = verify_file_sha256(archive_path(), sha256_hex("other"));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error(), "Checksum mismatch for " + archive_path().string() + ".");
  const auto missing = verify_file_sha256(root_ / "nope", sha256_hex(""));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), test::os_text(2, 2));
}

}  // namespace
}  // namespace korva::install
