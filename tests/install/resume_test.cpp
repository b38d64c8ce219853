// Downloads that continue: faults of the server and the line, pause and cancel, a killed launcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <random>

#include "bridge/game_files_command.hpp"
#include "install/control.hpp"
#include "install/digest.hpp"
#include "install/game_files.hpp"
#include "install/installer.hpp"
#include "install/partial_download.hpp"
#include "install/swap.hpp"
#include "platform/file_io.hpp"
#include "platform/file_lock.hpp"
#include "support/archives.hpp"
#include "support/temp_env.hpp"
#include "support/test_server.hpp"

#ifndef _WIN32
#include <signal.h>
#endif

namespace korva::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Route;
using namespace std::chrono_literals;

// Equal size and seed give equal bytes in each run, because the generator's output sequence is
// fixed by the standard. A test can thus compare files byte by byte, and distinct seeds keep the
// bodies within one test apart.
std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // The cast keeps one byte of each 32-bit output, so zero bytes, line ends and quotes all turn up
  // in the bodies.
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A pause-after setting never outlives its test.
class PauseAfter {
 public:
  // The setting lives in the control that download_control() returns, which the code under test
  // shares, so it applies to any download run while this object exists.
  explicit PauseAfter(std::uint64_t bytes) { download_control().set_pause_after(bytes); }
  // A copy's destructor would clear the setting while the first object still counts on it.
  PauseAfter(const PauseAfter&) = delete;
  PauseAfter& operator=(const PauseAfter&) = delete;
  // Clearing it here also covers a failed ASSERT, which returns from the test early. Otherwise the
  // resuming download that follows could be paused as well.
  ~PauseAfter() { download_control().set_pause_after(std::nullopt); }
};

class ResumeTest : public test::TempDataTest {
 protected:
  // Builds a new object on each call. The file names come from the artifact's URL and digest, so
  // equal artifacts reach the same files on disk, and a second fetch finds what the first one
  // left.
  [[nodiscard]] PartialDownload partial(const ReleaseArtifact& artifact) const { return {launcher_dir(), artifact}; }

  // Drives PartialDownload directly, without the installer, its lock or the move to the patches
  // folder. The short stall limit and 1 ms backoff keep the fault cases quick. Log lines collect
  // in lines_ over all calls until a test clears them.
  std::expected<void, util::Failure> fetch(const ReleaseArtifact& artifact) {
    http::Options options;
    options.stall_limit = 300ms;
    FetchHooks hooks;
    hooks.log = [this](const std::string& line) { lines_.push_back(line); };
    // Three retries mean up to four requests in a row that bring nothing: the first one and three
    // more.
    return partial(artifact).fetch(options, {.retries = 3, .backoff = 1ms}, hooks);
  }

  // The digest is taken from body, so the route at path has to deliver exactly these bytes for a
  // fetch to succeed. Size and chunks stay unset; a test that needs a declared size adds it
  // afterwards.
  ReleaseArtifact one_piece(const std::string& path, const std::string& body) {
    return {.platform = "windows", .kind = "game", .url = server_.url(path), .sha256 = sha256_hex(body)};
  }

  // A manifest whose one artifact is the zip archive, served at path.
  json manifest_for(const std::string& version, const std::string& archive, const std::string& path) {
    json artifact = {{"platform", "windows"},
                     {"kind", "game"},
                     {"url", server_.url(path)},
                     {"sha256", sha256_hex(archive)},
                     {"archiveFormat", "zip"}};
    return {{"gameVersion", version}, {"artifacts", json::array({artifact})}};
  }

  // Runs the whole installer on a manifest that has to decode, since the result is dereferenced
  // unchecked. An empty listener means the run is not interrupted from the test's side.
  std::expected<InstalledGame, util::Failure> install(const json& manifest, ProgressListener listener = {}) {
    InstallOptions options;
    options.http.stall_limit = 300ms;
    options.retry.backoff = 1ms;
    options.progress = std::move(listener);
    // With no interval between progress reports, a listener that pauses or cancels gets its turn
    // while the body is still arriving.
    options.progress_interval = 0ms;
    return install_game(app_, *decode_release_manifest(manifest), options);
  }

  [[nodiscard]] fs::path game_dir() const { return launcher_dir() / "game"; }
  [[nodiscard]] fs::path partial_folder() const { return launcher_dir() / "partial-downloads"; }

  test::TestServer server_;
  std::vector<std::string> lines_;
};

// Each case gets its own path, so its request list and its partial files are separate from those
// of the other cases.
TEST_F(ResumeTest, FaultsOfTheServerAndTheLineAreRetriedAndResumed) {
  const std::string body = noise(5000, 1);
  const std::string path = "/game";
  struct Case {
    std::string label;
    std::vector<Route> answers;
    std::string error;                // empty: the download succeeds
    std::vector<std::string> ranges;  // the Range header of each request
  };
  // The last answer of a sequence repeats once the list is used up: "503 for good" lists one
  // answer and sees four requests. drop_after counts the bytes of one answer, so with 1000 per
  // answer the offsets run 1000, 2000, 3000, 4000 and the fifth request completes the 5000. Those
  // are four retries with a limit of three, so an attempt that brings bytes must renew the
  // allowance.
  const std::vector<Case> cases = {
      {"dropped after 3000 bytes",
       {{.body = body, .etag = "\"a\"", .drop_after = 3000}, {.body = body, .etag = "\"a\""}},
       "",
       {"", "bytes=3000-"}},
      {"503 twice", {{.status = 503}, {.status = 503}, {.body = body}}, "", {"", "", ""}},
      {"a stall", {{.body = body, .stall_after = 2000}, {.body = body}}, "", {"", "bytes=2000-"}},
      {"range ignored",
       {{.body = body, .drop_after = 3000}, {.body = body, .ignores_range = true}},
       "",
       {"", "bytes=3000-"}},
      {"ETag changed",
       {{.body = body, .etag = "\"a\"", .drop_after = 3000}, {.body = body, .etag = "\"b\""}},
       "",
       {"", "bytes=3000-"}},
      {"every answer dropped, each one further",
       {{.body = body, .drop_after = 1000}},
       "",
       {"", "bytes=1000-", "bytes=2000-", "bytes=3000-", "bytes=4000-"}},
      {"404 never retried",
       {{.status = 404}},
       "Download failed with status 404 Not Found for " + server_.url(path),
       {""}},
      {"503 for good",
       {{.status = 503}},
       "Download failed with status 503 Service Unavailable for " + server_.url(path),
       {"", "", "", ""}},
  };
  for (const auto& item : cases) {
    // Appended, not "/" + ...: GCC 12 at -O3 warns falsely about the prepend's copy.
    std::string case_path = "/";
    // The index is the distance from the vector's first element. This holds only while item is a
    // reference into cases; a copy would have an unrelated address.
    case_path += std::to_string(&item - cases.data());
    server_.route_sequence(case_path, item.answers);
    auto artifact = one_piece(case_path, body);
    const auto done = fetch(artifact);
    std::string error = item.error;
    // The expected texts were built with the URL of "/game" before the case paths existed. The
    // path is swapped here, so the 404 case, at index 6, expects its error to name "/6".
    if (!error.empty()) error.replace(error.find(path), path.size(), case_path);
    if (error.empty()) {
      ASSERT_TRUE(done) << item.label << ": " << done.error();
      // Comparing the whole file catches a wrong join. If the answer that ignores the range were
      // appended to the 3000 bytes already there, the file would hold 8000 bytes instead of 5000.
      EXPECT_EQ(test::read_file(partial(artifact).data_path()), body) << item.label;
    } else {
      ASSERT_FALSE(done) << item.label;
      EXPECT_EQ(done.error().text, error) << item.label;
    }
    // An empty string stands for a request without a Range header. Comparing the full list checks
    // the number of requests as well as each offset.
    EXPECT_EQ(server_.ranges(case_path), item.ranges) << item.label;
  }
}

TEST_F(ResumeTest, ARefusedConnectionIsTriedThreeTimesMoreThenFailsWithTheClientsText) {
  std::string url;
  {
    // The server lives only to the end of this block. Its URL stays well formed, but nothing
    // listens there any more when the fetch begins.
    test::TestServer gone;
    url = gone.url("/game");
  }
  ReleaseArtifact artifact{.platform = "windows", .kind = "game", .url = url, .sha256 = sha256_hex("x")};
  const auto done = fetch(artifact);
  ASSERT_FALSE(done);
  // Leaving out the first letter accepts both "Connect" and "connect" in the client's text.
  EXPECT_NE(done.error().text.find("onnect"), std::string::npos) << done.error();
  // One line is logged before each retry, so three lines stand for four attempts; the last failure
  // is returned without another wait.
  EXPECT_EQ(
      std::ranges::count_if(lines_, [](const auto& line) { return line.find("retrying in") != std::string::npos; }), 3);
}

TEST_F(ResumeTest, ChunksVerifiedBeforeAPauseAreKeptAndCheckedAgain) {
  const std::vector<std::string> bodies = {noise(3000, 2), noise(3000, 3), noise(3000, 4)};
  // The artifact's digest covers the three bodies joined in order, while each chunk carries the
  // digest of its own body. The artifact's URL has no route, because the bytes come from the chunk
  // URLs.
  ReleaseArtifact artifact{.platform = "windows",
                           .kind = "game",
                           .url = server_.url("/unused"),
                           .sha256 = sha256_hex(bodies[0] + bodies[1] + bodies[2]),
                           .chunks = std::vector<ReleaseArtifactChunk>{}};
  for (std::uint32_t index = 0; index < 3; ++index) {
    const std::string path = "/c" + std::to_string(index);
    // Slow pieces, so the pause lands inside chunk 1.
    server_.route(path, {.body = bodies[index], .piece_bytes = 1000, .piece_delay = 20ms});
    artifact.chunks->push_back({index, server_.url(path), sha256_hex(bodies[index])});
  }
  {
    // 4000 bytes are the 3000 of chunk 0 plus 1000 of chunk 1, so the pause finds one chunk
    // complete and one begun. The block ends before the next fetch, which then runs without a
    // limit.
    const PauseAfter pause(4000);
    const auto paused = fetch(artifact);
    ASSERT_FALSE(paused);
    EXPECT_EQ(paused.error().code, util::ErrorCode::paused);
    EXPECT_EQ(paused.error().text, kDownloadPausedText);
  }
  // The file has to be cut back to 3000 bytes: the begun part of chunk 1 has no digest of its own
  // that could vouch for it.
  EXPECT_EQ(test::read_file(partial(artifact).data_path()), bodies[0]) << "only verified chunks stay";

  ASSERT_TRUE(fetch(artifact));
  EXPECT_EQ(test::read_file(partial(artifact).data_path()), bodies[0] + bodies[1] + bodies[2]);
  EXPECT_EQ(server_.hits("/c0"), 1) << "the verified chunk is not fetched again";
  // Chunk 1 is asked for once before the pause and once more, from its start, after it.
  EXPECT_EQ(server_.hits("/c1"), 2);

  // A kept chunk damaged on disk fails its check on the next attempt and is fetched again.
  std::string damaged = bodies[0] + bodies[1];
  // One flipped bit leaves the length as it was, so only chunk 0's digest can reveal the damage.
  // The file also lacks chunk 2, as after an interrupted run.
  damaged[10] ^= 1;
  test::write_file(partial(artifact).data_path(), damaged);
  ASSERT_TRUE(fetch(artifact));
  EXPECT_EQ(test::read_file(partial(artifact).data_path()), bodies[0] + bodies[1] + bodies[2]);
  // The second hit is the repair of the damaged chunk; the resume before it had left the count at
  // one.
  EXPECT_EQ(server_.hits("/c0"), 2);
}

TEST_F(ResumeTest, PauseKeepsThePartialAndTheNextInstallContinuesIt) {
  // Stored without compression, the archive is a little larger than its 20000-byte entry. At 4000
  // bytes a piece it takes several pieces, which leaves room to stop in the middle.
  const std::string archive =
      test::make_archive("zip", {test::file_entry("Korva.exe", noise(20000, 5))}, /*stored=*/true);
  const json manifest = manifest_for("2.0", archive, "/game");
  server_.route("/game", {.body = archive, .piece_bytes = 4000, .piece_delay = 20ms, .etag = "\"v2\""});
  // An older installed game lets the test see that an interrupted download leaves the game folder
  // untouched.
  test::write_file(game_dir() / "Korva.exe", "old game");
  test::write_file(game_dir() / ".korva-version", "1.0");

  const auto paused = install(manifest, [](const InstallProgress& progress) {
    // Waiting for bytes_done above zero makes sure there is something to keep. The request is made
    // from inside the running install, through the same control that the download consults.
    if (progress.phase == InstallPhase::downloading && progress.bytes_done > 0) download_control().request_pause();
  });
  ASSERT_FALSE(paused);
  EXPECT_EQ(paused.error().code, util::ErrorCode::paused);
  EXPECT_EQ(test::read_file(game_dir() / "Korva.exe"), "old game");
  // The path is worked out from the manifest by the same selection the installer makes, so it
  // names the file the paused install wrote.
  const std::string kept = test::read_file(
      PartialDownload(launcher_dir(), *select_game_artifact(*decode_release_manifest(manifest))).data_path());
  ASSERT_GT(kept.size(), 0U);
  // Both bounds matter: an empty or a complete file would let the checks below pass without a real
  // continuation.
  ASSERT_LT(kept.size(), archive.size());

  // This install has no listener and must finish, so the earlier pause request may not carry over
  // to it.
  const auto resumed = install(manifest);
  ASSERT_TRUE(resumed) << resumed.error();
  // The offset is the size of the kept file. A kept size of 8000, for example, would have to give
  // "bytes=8000-".
  EXPECT_EQ(server_.ranges("/game").back(), "bytes=" + std::to_string(kept.size()) + "-");
  EXPECT_EQ(test::read_file(launcher_dir() / "patches/2.0/korva-game.zip"), archive);
  EXPECT_TRUE(fs::is_empty(partial_folder())) << "the finished download leaves no partial behind";
  EXPECT_NE(launcher_log().find("resuming game archive download at " + std::to_string(kept.size()) + " bytes"),
            std::string::npos);
}

TEST_F(ResumeTest, CancelRemovesThePartialAndTheNextInstallStartsOver) {
  const std::string archive =
      test::make_archive("zip", {test::file_entry("Korva.exe", noise(20000, 6))}, /*stored=*/true);
  const json manifest = manifest_for("3.0", archive, "/game");
  server_.route("/game", {.body = archive, .piece_bytes = 4000, .piece_delay = 20ms});
  test::write_file(game_dir() / "Korva.exe", "old game");
  test::write_file(game_dir() / ".korva-version", "1.0");

  const auto canceled = install(manifest, [](const InstallProgress& progress) {
    // The same moment as in the pause test, but a cancel has to drop the bytes received so far.
    if (progress.phase == InstallPhase::downloading && progress.bytes_done > 0) download_control().request_cancel();
  });
  ASSERT_FALSE(canceled);
  EXPECT_EQ(canceled.error().code, util::ErrorCode::canceled);
  EXPECT_EQ(canceled.error().text, kDownloadCanceledText);
  EXPECT_EQ(test::read_file(game_dir() / "Korva.exe"), "old game");
  // is_empty throws when the path does not exist, so this also says that a cancel during an
  // install leaves the folder itself in place.
  EXPECT_TRUE(fs::is_empty(partial_folder()));

  // The lock was released, and nothing of the canceled download is continued.
  ASSERT_TRUE(install(manifest));
  // Two requests without a range: the canceled one and a fresh one. A leftover partial would show
  // up as an offset in the second.
  EXPECT_EQ(server_.ranges("/game"), (std::vector<std::string>{"", ""}));
}

TEST_F(ResumeTest, ACancelWhilePausedRemovesWhatThePauseKept) {
  const std::string archive =
      test::make_archive("zip", {test::file_entry("Korva.exe", noise(20000, 8))}, /*stored=*/true);
  const json manifest = manifest_for("3.1", archive, "/game");
  server_.route("/game", {.body = archive, .piece_bytes = 4000});
  {
    // The pause comes from the byte count instead of a listener, so no install is left running
    // when the cancel arrives.
    const PauseAfter pause(4000);
    ASSERT_EQ(install(manifest).error().code, util::ErrorCode::paused);
  }
  // Without kept bytes the cancel below would have nothing to remove and the test would prove
  // nothing.
  ASSERT_FALSE(fs::is_empty(partial_folder()));

  // No install runs now: the cancel reaches the kept bytes themselves, and the next install starts over.
  ASSERT_TRUE(bridge::cancel_download(app_));
  // Unlike a cancel during an install, this one removes the folder along with its files.
  EXPECT_FALSE(fs::exists(partial_folder()));
  ASSERT_TRUE(install(manifest));
  EXPECT_EQ(server_.ranges("/game"), (std::vector<std::string>{"", ""}));
}

TEST_F(ResumeTest, ADamagedPartialFailsTheDigestAndTheNextAttemptDownloadsWhole) {
  const std::string archive =
      test::make_archive("zip", {test::file_entry("Korva.exe", noise(20000, 7))}, /*stored=*/true);
  const json manifest = manifest_for("4.0", archive, "/game");
  server_.route("/game", {.body = archive, .piece_bytes = 4000, .piece_delay = 20ms, .etag = "\"v4\""});
  const auto artifact = *select_game_artifact(*decode_release_manifest(manifest));
  {
    const PauseAfter pause(4000);
    ASSERT_EQ(install(manifest).error().code, util::ErrorCode::paused);
  }
  std::string kept = test::read_file(PartialDownload(launcher_dir(), artifact).data_path());
  ASSERT_GT(kept.size(), 0U);
  // The length stays the same and the server's ETag still matches, so the download continues
  // normally and the damage shows only when the digest of the whole archive is checked.
  kept[0] ^= 1;
  test::write_file(PartialDownload(launcher_dir(), artifact).data_path(), kept);

  const fs::path archive_path = launcher_dir() / "patches" / "4.0" / "korva-game.zip";
  const auto mismatch = install(manifest);
  ASSERT_FALSE(mismatch);
  // The error names the archive's place under patches, not the .part file the bytes were collected
  // in.
  EXPECT_EQ(mismatch.error().text, "Checksum mismatch for " + archive_path.string() + ".");
  EXPECT_EQ(mismatch.error().code, util::ErrorCode::checksum_mismatch);

  const auto whole = install(manifest);
  ASSERT_TRUE(whole) << whole.error();
  // The failed check must also have discarded the bad bytes. If they were kept, each later attempt
  // would continue them and fail in the same way.
  EXPECT_EQ(server_.ranges("/game").back(), "") << "the damaged bytes are not continued";
  EXPECT_EQ(test::read_file(archive_path), archive);
}

// Only names are compared here; nothing is downloaded and no file is read.
TEST_F(ResumeTest, PartialsAreNamedByTheArtifactsUrlAndDigest) {
  const ReleaseArtifact a{.url = "http://example.invalid/game.zip", .sha256 = std::string(64, 'a')};
  ReleaseArtifact same_upper = a;
  // Hex digits mean the same in either case, so a manifest that changes only the case of its
  // digest still finds the earlier partial.
  same_upper.sha256 = std::string(64, 'A');
  ReleaseArtifact other_digest = a;
  other_digest.sha256 = std::string(64, 'b');
  ReleaseArtifact other_url = a;
  other_url.url = "http://example.invalid/game2.zip";
  const PartialDownload named(launcher_dir(), a);
  EXPECT_EQ(named.data_path().parent_path(), launcher_dir() / "partial-downloads");
  EXPECT_EQ(named.data_path().extension(), ".part");
  EXPECT_EQ(named.sidecar_path().extension(), ".json");
  // The data file and its sidecar share one stem and differ only in extension, which ties the
  // recorded state to its bytes.
  EXPECT_EQ(named.sidecar_path().stem(), named.data_path().stem());
  EXPECT_EQ(PartialDownload(launcher_dir(), same_upper).data_path(), named.data_path());
  EXPECT_NE(PartialDownload(launcher_dir(), other_digest).data_path(), named.data_path());
  EXPECT_NE(PartialDownload(launcher_dir(), other_url).data_path(), named.data_path());
}

#ifndef _WIN32
// Runs the real command-line bridge as a separate process, because a kill must end it with no
// chance to tidy up. What the second run can use is what had reached the disk by then.
TEST_F(ResumeTest, AKilledBridgeResumesItsDownloadAtTheNextRun) {
  const std::string archive =
      test::make_archive("zip", {test::file_entry("Korva.exe", noise(30000, 8))}, /*stored=*/true);
  const json manifest = manifest_for("5.0", archive, "/game");
  // The first answer sends 12000 bytes and then holds the line open, so the kill lands mid-download.
  server_.route_sequence(
      "/game", {{.body = archive, .stall_after = 12000, .etag = "\"v5\""}, {.body = archive, .etag = "\"v5\""}});
  const fs::path args = root_ / "args.json";
  const fs::path out = root_ / "out.json";
  const fs::path pid_file = root_ / "pid";
  test::write_file(args, json({{"manifest", manifest}}).dump());
  const std::string command = test::redirected_command(KORVA_TEST_BRIDGE_CLI, "install_game_update -", args, out);
  auto first = std::async(std::launch::async, [&] {
    // The shell starts the bridge in the background, writes its process id to a file and waits for
    // it, so the test can signal that process and still get its exit status.
    return test::run_shell(command + " & echo $! > '" + pid_file.string() + "'; wait $!");
  });
  const auto artifact = *select_game_artifact(*decode_release_manifest(manifest));
  const fs::path data = PartialDownload(launcher_dir(), artifact).data_path();
  // Waiting for exactly 12000 bytes fixes the offset the second run has to ask for. A kill before
  // that would make the expected range depend on timing.
  ASSERT_TRUE(test::eventually([&] { return fs::exists(data) && fs::file_size(data) == 12000; }));
  // The redirection creates the file before echo writes to it, so the test waits for content, not
  // just for the file to exist.
  ASSERT_TRUE(test::eventually([&] { return !test::read_file(pid_file).empty(); }));
  ASSERT_EQ(::kill(std::stoi(test::read_file(pid_file)), SIGKILL), 0);
  // A shell reports a child ended by a signal as 128 plus the signal's number; for SIGKILL, 9,
  // that is 137.
  EXPECT_EQ(first.get(), 128 + SIGKILL);

  // The same command again. The stalled answer was used up by the first run, so this one gets the
  // second answer, which does not stall.
  ASSERT_EQ(test::run_shell(command), 0);
  EXPECT_EQ(json::parse(test::read_file(out))["version"], "5.0");
  EXPECT_EQ(server_.ranges("/game"), (std::vector<std::string>{"", "bytes=12000-"}));
  EXPECT_EQ(test::read_file(game_dir() / "Korva.exe").size(), 30000U);
}
#endif

// What a server that misbehaves may cost: a range answer that is not the one asked for restarts the
// download whole once and then gives up, bytes past the declared size or the ceiling are never
// kept, and a drip below the minimum rate fails like a stall instead of holding the lock for ever.
class DownloadGuardsTest : public ResumeTest {
 protected:
  // The same fetch as in the base fixture, with a minimum rate and a size ceiling added.
  std::expected<void, util::Failure> guarded_fetch(const ReleaseArtifact& artifact) {
    http::Options options;
    options.stall_limit = 300ms;
    // Over the 300 ms window this asks for 300 bytes. The drip case sends 20 bytes every 100 ms,
    // about 200 a second: each gap stays under the stall limit, so only the rate rule can end it.
    options.min_bytes_per_second = 1000;
    options.min_rate_window = 300ms;
    FetchHooks hooks;
    hooks.log = [this](const std::string& line) { lines_.push_back(line); };
    // Lower than the 5000-byte bodies on purpose. Cases that declare 5000 still succeed, so a
    // declared size takes the ceiling's place, and the ceiling bites when no size is given.
    hooks.ceiling = 4096;
    return partial(artifact).fetch(options, {.retries = 3, .backoff = 1ms}, hooks);
  }
};

TEST_F(DownloadGuardsTest, MisbehavingServersNeverWedgeOrOverfillADownload) {
  const std::string body = noise(5000, 11);
  const auto url = [this](const std::string& path) { return server_.url(path); };
  struct Case {
    std::string label;
    std::vector<Route> answers;
    std::optional<std::uint64_t> declared;
    std::string error;                // empty: the download succeeds
    std::vector<std::string> ranges;  // empty: not checked
    std::string logged;               // a line the download logs, when not empty
  };
  const std::string first_part = "bytes=3000-";
  // After a drop at 3000 the request asks for "bytes=3000-". An answer from another offset, or one
  // naming a total of 9000 instead of 5000, may not be joined to the kept part, so the next
  // request has no range. A second wrong answer ends the download after four requests. The junk
  // case sends 5004 bytes against 5000 declared. The drip case lists no ranges, as its offsets
  // depend on timing.
  const std::vector<Case> cases = {
      {"a range from the wrong byte",
       {{.body = body, .drop_after = 3000}, {.body = body, .range_shift = 100}, {.body = body}},
       5000,
       "",
       {"", first_part, ""},
       "discarding the partial download and downloading it whole"},
      {"a range of another total",
       {{.body = body, .drop_after = 3000}, {.body = body, .range_total = 9000}, {.body = body}},
       5000,
       "",
       {"", first_part, ""},
       "server answered range \"bytes 3000-4999/9000\""},
      {"wrong ranges twice",
       {{.body = body, .drop_after = 3000},
        {.body = body, .range_shift = 100},
        {.body = body, .drop_after = 3000},
        {.body = body, .range_shift = 100}},
       5000,
       "The server answered byte ranges that do not match the request for %; the partial download was removed.",
       {"", first_part, "", first_part},
       ""},
      {"more than the release names",
       {{.body = body + "junk"}},
       5000,
       "The server sent more than the 5000 bytes the release names for %",
       {""},
       ""},
      {"no length, past the ceiling",
       {{.body = body, .unknown_length = true}},
       std::nullopt,
       "The server sent more than the 4096 bytes a download may have for %",
       {""},
       ""},
      {"a drip below the minimum rate",
       {{.body = body, .piece_bytes = 20, .piece_delay = 100ms}},
       5000,
       "Operation too slow: less than 1000 bytes per second from the server over 300 milliseconds",
       {},
       ""},
  };
  for (const auto& item : cases) {
    std::string path = "/guard";
    path += std::to_string(&item - cases.data());
    server_.route_sequence(path, item.answers);
    auto artifact = one_piece(path, body);
    // An unset value leaves the size undeclared, which is what brings the ceiling into play.
    artifact.size = item.declared;
    // The cases share lines_; without this, a line logged by an earlier case could satisfy a later
    // one.
    lines_.clear();
    const auto done = guarded_fetch(artifact);
    std::string error = item.error;
    // The percent sign marks where the URL goes, since a case's path is known only inside the
    // loop.
    if (const auto at = error.find('%'); at != std::string::npos) error.replace(at, 1, url(path));
    if (error.empty()) {
      ASSERT_TRUE(done) << item.label << ": " << done.error().text;
      EXPECT_EQ(test::read_file(partial(artifact).data_path()), body) << item.label;
    } else {
      ASSERT_FALSE(done) << item.label;
      EXPECT_EQ(done.error().text, error) << item.label;
      // Junk and unasked-for ranges are removed; a slow line keeps what it brought for the next attempt.
      const bool kept = item.label == "a drip below the minimum rate";
      EXPECT_EQ(fs::exists(partial(artifact).data_path()), kept) << item.label;
    }
    if (!item.ranges.empty()) {
      EXPECT_EQ(server_.ranges(path), item.ranges) << item.label;
    }
    if (!item.logged.empty()) {
      EXPECT_TRUE(std::ranges::any_of(
          lines_, [&](const std::string& line) { return line.find(item.logged) != std::string::npos; }))
          << item.label << ": " << testing::PrintToString(lines_);
    }
  }
}

TEST_F(DownloadGuardsTest, ASidecarThatDoesNotReadStrictlyMeansStartingOver) {
  const std::string body = noise(5000, 12);
  // Each text breaks a different rule: a validator holding a line break once decoded, one of 2000
  // characters, a chunk size given as a string, a completion given as "yes", and text that does
  // not parse at all.
  const std::vector<std::pair<std::string, std::string>> sidecars = {
      {"a header line in the validator", "{\"validator\":\"\\\"a\\\"\\r\\nX-Injected: 1\",\"chunkBytes\":[]}"},
      {"a validator too long", "{\"validator\":\"" + std::string(2000, 'v') + "\",\"chunkBytes\":[]}"},
      {"chunk sizes that are not numbers", R"({"validator":"\"a\"","chunkBytes":["1"]})"},
      {"a completion that is not a flag", R"({"validator":"\"a\"","chunkBytes":[],"complete":"yes"})"},
      {"not JSON", "validator=a"},
  };
  for (const auto& [label, sidecar] : sidecars) {
    std::string path = "/sidecar";
    path += std::to_string(&label - &sidecars.front().first);
    server_.route(path, {.body = body, .etag = "\"a\""});
    auto artifact = one_piece(path, body);
    artifact.size = body.size();
    // These 2000 bytes are the true start of the body, and the route's ETag is the one some of the
    // sidecars name. The unreadable sidecar is thus the only reason to start over.
    test::write_file(partial(artifact).data_path(), body.substr(0, 2000));
    test::write_file(partial(artifact).sidecar_path(), sidecar);
    lines_.clear();
    const auto done = guarded_fetch(artifact);
    ASSERT_TRUE(done) << label << ": " << done.error().text;
    EXPECT_EQ(server_.ranges(path), std::vector<std::string>{""}) << label << ": nothing of it is continued";
    EXPECT_EQ(test::read_file(partial(artifact).data_path()), body) << label;
    // The log line is compared whole, so the restart has to come from the sidecar check and not
    // from some other fault.
    EXPECT_TRUE(std::ranges::any_of(lines_, [](const std::string& line) {
      return line == "partial download state unreadable; downloading from the start";
    })) << label;
  }
}

// A kill after the archive's last byte, at each later step, fetches nothing again: the next attempt
// checks the archive and goes on.
TEST_F(DownloadGuardsTest, AKillAfterTheLastByteFetchesNothingAgain) {
  const std::string archive =
      test::make_archive("zip", {test::file_entry("Korva.exe", noise(20000, 13))}, /*stored=*/true);
  const json manifest = manifest_for("6.0", archive, "/game");
  server_.route("/game", {.body = archive});
  const auto artifact = *select_game_artifact(*decode_release_manifest(manifest));
  const fs::path patch = launcher_dir() / "patches" / "6.0";
  // The record ties an archive to its source by URL, digest and size. It is written by hand here
  // to recreate the state between two steps of an install.
  const std::string record =
      json({{"url", artifact.url}, {"sha256", artifact.sha256}, {"bytes", archive.size()}}).dump();
  struct Case {
    std::string label;
    // An ASSERT that fails inside one of these functions returns from that function only; the loop
    // body then carries on with its own checks.
    std::function<void()> leave;  // the files a kill at that point leaves behind
  };
  const std::vector<Case> cases = {
      {"downloaded, not yet recorded", [&] { ASSERT_TRUE(fetch(artifact)); }},
      {"recorded, not yet moved",
       [&] {
         // A direct fetch stops with the complete .part file in place, since moving it to the
         // patches folder is the installer's work.
         ASSERT_TRUE(fetch(artifact));
         test::write_file(patch / "korva-game.zip.download.json", record);
       }},
      {"while verifying or unpacking",
       [&] {
         test::write_file(patch / "korva-game.zip", archive);
         test::write_file(patch / "korva-game.zip.download.json", record);
         // A leftover from a broken unpacking. The install has to clear it, or it could end up
         // among the new game's files.
         test::write_file(launcher_dir() / "game-staging" / "half.bin", "half unpacked");
       }},
  };
  for (const auto& item : cases) {
    // Wipes the previous case's game, archive and partials, so each install starts from just the
    // files its case leaves.
    fs::remove_all(launcher_dir());
    item.leave();
    // The server and its counter outlive the wipe, and the first two cases make a request of their
    // own while setting up. Only the difference from here on counts.
    const int before = server_.hits("/game");
    const auto done = install(manifest);
    ASSERT_TRUE(done) << item.label << ": " << done.error().text;
    EXPECT_EQ(server_.hits("/game"), before) << item.label << ": nothing is fetched again";
    EXPECT_EQ(test::read_file(patch / "korva-game.zip"), archive) << item.label;
    EXPECT_FALSE(fs::exists(launcher_dir() / "game-staging" / "half.bin")) << item.label;
  }
  // A recorded archive whose bytes changed is checked, refused and fetched anew the next time.
  test::write_file(patch / "korva-game.zip", archive.substr(0, 100) + "x" + archive.substr(101));
  // The loop's last install recorded this version. Forgetting it makes the next install go back to
  // the archive instead of finding the game up to date.
  ASSERT_TRUE(forget_installed_version(app_));
  const auto damaged = install(manifest);
  ASSERT_FALSE(damaged);
  // One byte was replaced and the length kept, so the size in the record still fits and only the
  // digest can refuse the archive.
  EXPECT_EQ(damaged.error().code, util::ErrorCode::checksum_mismatch);
  // Read after the refused run, so the single extra hit below belongs to the install that follows
  // it.
  const int before = server_.hits("/game");
  ASSERT_TRUE(install(manifest));
  EXPECT_EQ(server_.hits("/game"), before + 1);
}

TEST_F(DownloadGuardsTest, PartialsOfOtherReleasesAreRemovedAtTheNextInstall) {
  const std::string old_archive =
      test::make_archive("zip", {test::file_entry("Korva.exe", noise(20000, 14))}, /*stored=*/true);
  server_.route("/old", {.body = old_archive, .piece_bytes = 4000});
  {
    const PauseAfter pause(4000);
    ASSERT_EQ(install(manifest_for("7.0", old_archive, "/old")).error().code, util::ErrorCode::paused);
  }
  const auto old_partial = PartialDownload(
      launcher_dir(), *select_game_artifact(*decode_release_manifest(manifest_for("7.0", old_archive, "/old"))));
  // Both sizes are taken now because the next install deletes the files, and its log line has to
  // name their sum.
  const auto old_bytes = fs::file_size(old_partial.data_path());
  const auto old_sidecar_bytes = fs::file_size(old_partial.sidecar_path());
  ASSERT_GT(old_bytes, 0U);

  const std::string archive =
      test::make_archive("zip", {test::file_entry("Korva.exe", noise(20000, 15))}, /*stored=*/true);
  server_.route("/new", {.body = archive});
  // A different URL and digest give the new download a different file name, so the old partial can
  // no longer be continued by it.
  ASSERT_TRUE(install(manifest_for("7.1", archive, "/new")));
  EXPECT_FALSE(fs::exists(old_partial.data_path()));
  EXPECT_FALSE(fs::exists(old_partial.sidecar_path()));
  // The two files are the .part file and its .json sidecar.
  EXPECT_NE(launcher_log().find("removed 2 files of other releases' partial downloads (" +
                                std::to_string(old_bytes + old_sidecar_bytes) + " bytes)"),
            std::string::npos);
}

TEST_F(DownloadGuardsTest, ACancelNeverRemovesAnotherProcesssDownload) {
  const std::string archive =
      test::make_archive("zip", {test::file_entry("Korva.exe", noise(20000, 16))}, /*stored=*/true);
  const json manifest = manifest_for("8.0", archive, "/game");
  server_.route("/game", {.body = archive, .piece_bytes = 4000});
  {
    const PauseAfter pause(4000);
    ASSERT_EQ(install(manifest).error().code, util::ErrorCode::paused);
  }
  // Another launcher process holds the installer lock: its download is not this cancel's to remove.
  auto other = platform::ExclusiveFileLock::acquire(installer_lock_path(launcher_dir()));
  // The lock is taken inside the test itself, but through an object of its own, so the cancel
  // meets it as it would meet another launcher's. The object stays in scope until the test ends,
  // which keeps the lock held during the cancel.
  ASSERT_TRUE(other) << other.error();
  const auto refused = bridge::cancel_download(app_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Another Korva launcher is installing the game; pause or cancel the download there.");
  // A refusal alone is not enough: the kept bytes must still be there, because the holder of the
  // lock may be continuing them.
  EXPECT_FALSE(fs::is_empty(partial_folder()));
}


}  // namespace
}  // namespace korva::install
