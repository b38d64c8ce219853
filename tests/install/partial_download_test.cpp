// The partial download as one object: what is on disk decides its state, and each outcome leaves
// exactly what it promises (kept for the next attempt, taken as the archive, or gone).
#include <gtest/gtest.h>

#include <thread>

#include "install/control.hpp"
#include "install/digest.hpp"
#include "install/partial_download.hpp"
#include "support/temp_env.hpp"
#include "support/test_server.hpp"

namespace korva::install {
namespace {

namespace fs = std::filesystem;
using State = PartialDownload::State;
using util::ErrorCode;
using namespace std::chrono_literals;

class PartialDownloadTest : public test::TempDataTest {
 protected:
  // With zero retries a single broken request comes straight back to the test instead of being
  // repeated inside fetch. The short stall limit keeps a silent server from holding a test up.
  std::expected<void, util::Failure> fetch(PartialDownload& partial) {
    http::Options options;
    options.stall_limit = 300ms;
    return partial.fetch(options, {.retries = 0, .backoff = 1ms}, {});
  }

  // The body is remembered as well as routed, because chunked() computes its digests from bodies_.
  // Call this for a path before naming it there, or bodies_.at throws.
  void serve(const std::string& path, const std::string& body) {
    bodies_[path] = body;
    server_.route(path, {.body = body});
  }

  // Chunks in the order given (index, path); the whole digest is of `whole`.
  ReleaseArtifact chunked(const std::vector<std::pair<std::uint32_t, std::string>>& order, const std::string& whole) {
    // The tests here set no route for /unused, so the bytes of a chunked download have to come
    // from the chunk urls.
    ReleaseArtifact artifact{.platform = "windows",
                             .kind = "game",
                             .url = server_.url("/unused"),
                             .sha256 = sha256_hex(whole),
                             .chunks = std::vector<ReleaseArtifactChunk>{}};
    for (const auto& [index, path] : order) {
      // Each digest is that of the body really served, so every chunk is good until a test alters
      // it afterwards.
      artifact.chunks->push_back({index, server_.url(path), sha256_hex(bodies_.at(path))});
    }
    return artifact;
  }

  test::TestServer server_;
  std::map<std::string, std::string> bodies_;
};

TEST_F(PartialDownloadTest, LivesFromEmptyToTakenAndLeavesNothingBehind) {
  serve("/whole", "the whole archive");
  const ReleaseArtifact artifact{.url = server_.url("/whole"), .sha256 = sha256_hex("the whole archive")};
  PartialDownload partial(launcher_dir(), artifact);
  EXPECT_EQ(partial.state(), State::empty);
  EXPECT_EQ(partial.bytes(), 0U);

  ASSERT_TRUE(fetch(partial));
  EXPECT_EQ(partial.state(), State::complete);
  // "the whole archive" is 17 characters long.
  EXPECT_EQ(partial.bytes(), 17U);
  EXPECT_TRUE(fs::exists(partial.sidecar_path()));

  const fs::path archive = root_ / "archive.zip";
  // Taking moves the bytes to the new path and ends the download: both the data file and its
  // sidecar must be gone afterwards.
  ASSERT_TRUE(partial.take_as(archive));
  EXPECT_EQ(partial.state(), State::taken);
  EXPECT_EQ(test::read_file(archive), "the whole archive");
  EXPECT_FALSE(fs::exists(partial.data_path()));
  EXPECT_FALSE(fs::exists(partial.sidecar_path()));
  EXPECT_FALSE(partial.take_as(archive)) << "only a complete download is taken";
}

TEST_F(PartialDownloadTest, AFailureKeepsTheBytesForTheNextAttemptAndADiscardRemovesThem) {
  const std::string body(40000, 'b');
  // The first reply breaks off after 10000 of 40000 bytes and the second can deliver the rest.
  // Both carry the same etag, which marks them as the same content.
  server_.route_sequence("/cut",
                         {{.body = body, .etag = "\"e\"", .drop_after = 10000}, {.body = body, .etag = "\"e\""}});
  const ReleaseArtifact artifact{.url = server_.url("/cut"), .sha256 = sha256_hex(body)};
  {
    // The inner scope destroys this object before the next one is made, so the second attempt can
    // learn of the 10000 bytes only from the disk.
    PartialDownload partial(launcher_dir(), artifact);
    const auto cut = fetch(partial);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().code, ErrorCode::failed) << cut.error();
    EXPECT_EQ(partial.state(), State::partial);
    EXPECT_EQ(partial.bytes(), 10000U);
  }
  // A new object over the same artifact finds the kept bytes and continues them.
  PartialDownload again(launcher_dir(), artifact);
  EXPECT_EQ(again.state(), State::partial);
  ASSERT_TRUE(fetch(again));
  // Comparing the full content catches a continuation that appends a whole body after the kept
  // bytes, which would give 50000 bytes instead of 40000.
  EXPECT_EQ(test::read_file(again.data_path()), body);

  again.discard();
  EXPECT_EQ(again.state(), State::discarded);
  EXPECT_FALSE(fs::exists(again.data_path()));
  EXPECT_FALSE(fs::exists(again.sidecar_path()));
  // The discarded state belongs to the object that did it; a new object finds nothing on disk and
  // starts as empty.
  EXPECT_EQ(PartialDownload(launcher_dir(), artifact).state(), State::empty);
}

TEST_F(PartialDownloadTest, StopsOnRequestWithTheirCodes) {
  const std::string body(20000, 'p');
  // The body goes out as five pieces 20ms apart, which leaves time to stop it midway while staying
  // well under the 300ms stall limit.
  server_.route("/slow", {.body = body, .piece_bytes = 4000, .piece_delay = 20ms});
  const ReleaseArtifact artifact{.url = server_.url("/slow"), .sha256 = sha256_hex(body)};
  // Pausing keeps the bytes and canceling removes them. The paused row runs first and leaves its
  // file behind, so the canceled row starts from a kept partial and has to remove that too.
  const struct {
    ErrorCode code;
    std::string_view text;
    State state;
  } cases[] = {
      {ErrorCode::paused, kDownloadPausedText, State::partial},
      {ErrorCode::canceled, kDownloadCanceledText, State::discarded},
  };
  for (const auto& [code, text, state] : cases) {
    PartialDownload partial(launcher_dir(), artifact);
    // This lives for the whole round, so it is in place before the button thread asks for a stop
    // and until fetch has returned.
    const ControlledInstall running;
    // Once the first bytes are on disk the stop is asked for from another thread, as the buttons do.
    std::thread button([&partial, code = code] {
      // bytes() is read here while fetch runs on the test's own thread, so it must stay usable
      // from a second thread.
      EXPECT_TRUE(test::eventually([&] { return partial.bytes() > 0; }));
      if (code == ErrorCode::paused) download_control().request_pause();
      if (code == ErrorCode::canceled) download_control().request_cancel();
    });
    const auto stopped = fetch(partial);
    // Join before the assertions: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the whole process.
    button.join();
    ASSERT_FALSE(stopped) << text;
    EXPECT_EQ(stopped.error().code, code);
    EXPECT_EQ(stopped.error().text, text);
    EXPECT_EQ(partial.state(), state) << text;
    EXPECT_EQ(fs::exists(partial.data_path()), state == State::partial) << text;
  }
}

TEST_F(PartialDownloadTest, ChunksAreJoinedInStableIndexOrder) {
  serve("/a", "AAA");
  serve("/b", "BBB");
  serve("/c", "CCC");
  serve("/d", "DDD");
  // Indices 2, 0, 1 and a duplicate 0 that must stay after the first 0.
  PartialDownload partial(launcher_dir(), chunked({{2, "/c"}, {0, "/a"}, {1, "/d"}, {0, "/b"}}, "AAABBBDDDCCC"));
  const auto done = fetch(partial);
  ASSERT_TRUE(done) << done.error();
  // Sorting by index alone gives /a and /b for the two zeros in their listed order, then /d for 1
  // and /c for 2. An unstable sort could put BBB first and break the whole digest as well.
  EXPECT_EQ(test::read_file(partial.data_path()), "AAABBBDDDCCC");
}

TEST_F(PartialDownloadTest, ADamagedChunkKeepsTheEarlierChunksAndADamagedWholeIsDiscarded) {
  serve("/0", "zero-");
  serve("/1", "one-");
  serve("/2", "two");

  auto corrupt = chunked({{0, "/0"}, {1, "/1"}, {2, "/2"}}, "zero-one-two");
  // Only the expected digest of the middle chunk is changed. The served bodies still join to the
  // right whole, so the refusal has to come from the check of the single chunk.
  corrupt.chunks->at(1).sha256 = sha256_hex("something else");
  PartialDownload bad_chunk(launcher_dir(), corrupt);
  const auto chunk = fetch(bad_chunk);
  ASSERT_FALSE(chunk);
  EXPECT_EQ(chunk.error().code, ErrorCode::checksum_mismatch);
  EXPECT_EQ(chunk.error().text, "Chunk 1 failed checksum verification.");
  EXPECT_EQ(bad_chunk.state(), State::partial);
  // The bytes of the failed chunk are cut off again, so the kept file ends at a chunk boundary and
  // holds verified data only.
  EXPECT_EQ(test::read_file(bad_chunk.data_path()), "zero-");
  EXPECT_EQ(server_.hits("/2"), 0) << "no chunk after the failing one is requested";

  // Here each chunk matches its own digest and only the joined file is wrong. No single chunk can
  // be blamed, so nothing is worth keeping and the download is discarded.
  PartialDownload bad_whole(launcher_dir(), chunked({{0, "/0"}, {1, "/1"}}, "not the concatenation"));
  const auto whole = fetch(bad_whole);
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().code, ErrorCode::checksum_mismatch);
  EXPECT_EQ(whole.error().text, "Downloaded game archive failed checksum verification.");
  EXPECT_EQ(bad_whole.state(), State::discarded);
  EXPECT_FALSE(fs::exists(bad_whole.data_path()));
  EXPECT_FALSE(fs::exists(bad_whole.sidecar_path()));
}

TEST_F(PartialDownloadTest, DiscardAllRemovesEveryKeptDownload) {
  serve("/x", "xx");
  serve("/y", "yy");
  for (const char* path : {"/x", "/y"}) {
    PartialDownload partial(launcher_dir(), {.url = server_.url(path), .sha256 = sha256_hex("xx")});
    ASSERT_TRUE(fetch(partial));
  }
  ASSERT_TRUE(PartialDownload::discard_all(launcher_dir()));
  // The directory itself goes, not just its files. The second call then meets a missing directory
  // and must still report success.
  EXPECT_FALSE(fs::exists(launcher_dir() / "partial-downloads"));
  EXPECT_TRUE(PartialDownload::discard_all(launcher_dir())) << "nothing to remove is fine";
}

TEST_F(PartialDownloadTest, VerifyFileStreamsAndNamesTheFile) {
  const fs::path file = root_ / "archive.bin";
  test::write_file(file, "content");
  EXPECT_TRUE(verify_file_sha256(file, sha256_hex("content")));
  const auto mismatch = verify_file_sha256(file, sha256_hex("other"));
  ASSERT_FALSE(mismatch);
  // The message carries the full path as given, not just the file name.
  EXPECT_EQ(mismatch.error().text, "Checksum mismatch for " + file.string() + ".");
  EXPECT_EQ(mismatch.error().code, ErrorCode::checksum_mismatch);
  const auto missing = verify_file_sha256(root_ / "nope", sha256_hex(""));
  // A file that cannot be opened gives the system's own text and the code failed, so a caller can
  // tell it apart from a file with the wrong content.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, test::os_text(2, 2));
  EXPECT_EQ(missing.error().code, ErrorCode::failed);
}

}  // namespace
}  // namespace korva::install
