// Progress snapshots of whole installs from a loopback server with slow bodies, and the early
// free-space refusal through a faked free-space answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "install/digest.hpp"
#include "install/installer.hpp"
#include "platform/disk_space.hpp"
#include "support/archives.hpp"
#include "support/temp_env.hpp"
#include "support/test_server.hpp"

namespace korva::install {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Every snapshot one install (or several) handed out, in order.
struct Recorder {
  // Guards seen, since an install may report from one thread while a test looks from another.
  // Tests that read seen without the lock do so after the install has returned or its thread was
  // joined.
  std::mutex mutex;
  std::vector<InstallProgress> seen;
  // The listener holds a pointer to this recorder, so the recorder must outlive every install it
  // was given to.
  ProgressListener listener() {
    return [this](const InstallProgress& progress) {
      const std::lock_guard held(mutex);
      seen.push_back(progress);
    };
  }
  // The closing snapshot still carries the phase the install ended in, so it is left out here to
  // keep it from counting as a step of that phase. The result is a copy and may be empty.
  std::vector<InstallProgress> of_phase(InstallPhase phase) {
    const std::lock_guard held(mutex);
    std::vector<InstallProgress> picked;
    for (const auto& progress : seen) {
      if (progress.phase == phase && !progress.finished) picked.push_back(progress);
    }
    return picked;
  }
};

// The game archive with a few more entries, so extraction has something to count.
std::string bigger_game(const std::string& format) {
  // The archive has six entries: Korva.exe, Data and the four files below. The extraction tests
  // expect exactly that count.
  std::vector<test::ArchiveEntry> entries{test::file_entry("Korva.exe", "game", 0755), test::dir_entry("Data")};
  for (int file = 0; file < 4; ++file) {
    // Four files of 20000 bytes and the 4 bytes of "game" unpack to 80004 bytes, which the disk
    // space table expects as "80 KB". Changing a size here changes the figures there.
    entries.push_back(test::file_entry("Data/pack" + std::to_string(file) + ".bin",
                                       std::string(20000, static_cast<char>('a' + file))));
  }
  return test::make_archive(format, entries, true);
}

class ProgressTest : public test::TempDataTest {
 protected:
  [[nodiscard]] fs::path game_dir() const { return launcher_dir() / "game"; }

  // The default interval of 0ms holds no snapshot back for coming too soon, so tests see the fine
  // steps; a long interval shows the thinning instead.
  InstallOptions options(Recorder& recorder, std::chrono::milliseconds interval = 0ms) {
    InstallOptions chosen;
    chosen.http.stall_limit = 5s;
    chosen.progress = recorder.listener();
    chosen.progress_interval = interval;
    return chosen;
  }

  // The digest covers the whole archive, also when manifest() adds chunks later. It is returned as
  // raw json so that such keys can still be added before decoding.
  json artifact(const std::string& format, const std::string& bytes, const std::string& path = "/game") {
    return {{"platform", "windows"},
            {"kind", "game"},
            {"url", server_.url(path)},
            {"sha256", sha256_hex(bytes)},
            {"archiveFormat", format}};
  }

  // The archive as one slow piece, or as three slow chunks; the manifest names the size when asked.
  ReleaseManifest manifest(const std::string& bytes, bool chunked, bool unknown_length, bool named_size) {
    json one = artifact("zip", bytes);
    // At 4096 bytes every 10ms an archive of about 82 KB takes some twenty pieces, enough for
    // several snapshots while it downloads.
    const test::Route slow{.piece_bytes = 4096, .piece_delay = 10ms, .unknown_length = unknown_length};
    if (chunked) {
      json chunks = json::array();
      // Adding one after the division makes three pieces always cover the archive: 100 bytes give
      // 34, 34 and 32, as substr shortens the last. The archive must not be tiny, since with 3
      // bytes the last piece would start at 4 and substr would throw.
      const std::size_t third = bytes.size() / 3 + 1;
      for (std::size_t index = 0; index < 3; ++index) {
        const std::string piece = bytes.substr(index * third, third);
        const std::string path = "/chunk" + std::to_string(index);
        test::Route route = slow;
        // Each chunk takes a copy of the slow route and changes only the body, so the pacing stays
        // the same for all.
        route.body = piece;
        server_.route(path, route);
        chunks.push_back({{"index", index}, {"url", server_.url(path)}, {"sha256", sha256_hex(piece)}});
      }
      one["chunks"] = chunks;
    } else {
      // /game is the default path of artifact(), so the url already in the manifest leads to this
      // route.
      test::Route route = slow;
      route.body = bytes;
      server_.route("/game", route);
    }
    // Without this key the total can only be learned from the server's reply, which is the
    // difference the snapshot cases test.
    if (named_size) one["size"] = bytes.size();
    return *decode_release_manifest({{"gameVersion", "1.0.0"}, {"artifacts", json::array({one})}});
  }

  test::TestServer server_;
};

// The first three flags choose the setup and total_known is the expected outcome. It is true when
// the manifest names the size, or when a single reply announces its length. Chunk lengths alone do
// not give a total.
struct SnapshotCase {
  const char* name;
  bool chunked;
  bool unknown_length;
  bool named_size;
  bool total_known;  // whether downloading snapshots carry the archive's size
};

class ProgressTable : public ProgressTest, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(ProgressTable, PhasesInOrderBytesNeverGoBackTotalsRight) {
  const SnapshotCase& c = GetParam();
  const std::string bytes = bigger_game("zip");
  Recorder recorder;
  const auto done = install_game(app_, manifest(bytes, c.chunked, c.unknown_length, c.named_size), options(recorder));
  ASSERT_TRUE(done) << done.error();

  // One install number throughout; phases only move forward; the closing snapshot is last and alone.
  std::vector<InstallPhase> order;
  // Repeats of a phase collapse into one entry, so a step back to an earlier phase would show up
  // as an extra one. The closing snapshot passes through here too, so it must carry the last
  // phase, swapping.
  for (const auto& progress : recorder.seen) {
    EXPECT_EQ(progress.install, recorder.seen.front().install);
    EXPECT_EQ(progress.game_version, "1.0.0");
    if (order.empty() || order.back() != progress.phase) order.push_back(progress.phase);
  }
  EXPECT_EQ(order, (std::vector<InstallPhase>{InstallPhase::downloading, InstallPhase::verifying,
                                              InstallPhase::extracting, InstallPhase::swapping}));
  ASSERT_TRUE(recorder.seen.back().finished);
  for (std::size_t index = 0; index + 1 < recorder.seen.size(); ++index) EXPECT_FALSE(recorder.seen[index].finished);

  const auto downloading = recorder.of_phase(InstallPhase::downloading);
  ASSERT_GT(downloading.size(), 3U) << "a slow body shows several snapshots";
  // bytes_done counts across the whole archive, so it must not drop back to zero when a new chunk
  // begins.
  for (std::size_t index = 1; index < downloading.size(); ++index) {
    EXPECT_GE(downloading[index].bytes_done, downloading[index - 1].bytes_done);
    EXPECT_GE(downloading[index].chunk, downloading[index - 1].chunk);
  }
  EXPECT_EQ(downloading.back().bytes_done, bytes.size());
  if (c.total_known) {
    EXPECT_EQ(downloading.back().bytes_expected, bytes.size());
  } else {
    // An unknown total has to be absent from each snapshot, not zero, and the length of a single
    // chunk must not be passed off as it.
    for (const auto& progress : downloading) EXPECT_FALSE(progress.bytes_expected.has_value());
  }
  // The chunk number counts from one, so the third chunk ends as 3 of 3. A download in one piece
  // reports 0 for both.
  EXPECT_EQ(downloading.back().chunk_count, c.chunked ? 3U : 0U);
  EXPECT_EQ(downloading.back().chunk, c.chunked ? 3U : 0U);
  EXPECT_GT(downloading.back().bytes_per_second, 0.0);

  const auto verifying = recorder.of_phase(InstallPhase::verifying);
  // The total is known by now even where the download had none, since the archive is complete on
  // disk.
  EXPECT_EQ(verifying.back().bytes_expected, bytes.size());
  EXPECT_EQ(verifying.back().bytes_done, bytes.size());
  // Korva.exe, Data and its four files.
  EXPECT_EQ(recorder.of_phase(InstallPhase::extracting).back().entries_extracted, 6U);
}

// The last argument turns each case name into the test's suffix. GoogleTest needs these to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Downloads, ProgressTable,
                         ::testing::Values(SnapshotCase{"OnePieceAnnounced", false, false, false, true},
                                           SnapshotCase{"OnePieceUnannounced", false, true, false, false},
                                           SnapshotCase{"OnePieceUnannouncedSizeNamed", false, true, true, true},
                                           SnapshotCase{"ChunkedSizeNamed", true, false, true, true},
                                           SnapshotCase{"ChunkedNoSize", true, false, false, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ProgressTest, WithinTheIntervalAPhaseSendsOnlyItsStartAndWhereItEnded) {
  const std::string bytes = bigger_game("zip");
  Recorder recorder;
  // One hour is far longer than the install takes, so no snapshot can be sent merely because the
  // interval has passed.
  const auto done = install_game(app_, manifest(bytes, true, false, true), options(recorder, 1h));
  ASSERT_TRUE(done) << done.error();
  std::vector<std::pair<InstallPhase, std::uint64_t>> sent;
  for (const auto& progress : recorder.seen) {
    // Extraction is measured in entries and the other phases in bytes, so each pair holds the
    // figure that its phase moves.
    sent.emplace_back(progress.phase,
                      progress.phase == InstallPhase::extracting ? progress.entries_extracted : progress.bytes_done);
  }
  using enum InstallPhase;
  // Each phase gives a pair: where it began and where it ended. The chunk boundaries add no
  // snapshots of their own. Swapping counts no bytes, so both of its values are 0, and the second
  // is the closing snapshot.
  EXPECT_EQ(sent, (std::vector<std::pair<InstallPhase, std::uint64_t>>{{downloading, 0},
                                                                       {downloading, bytes.size()},
                                                                       {verifying, 0},
                                                                       {verifying, bytes.size()},
                                                                       {extracting, 0},
                                                                       {extracting, 6},
                                                                       {swapping, 0},
                                                                       {swapping, 0}}));
}

TEST_F(ProgressTest, AnInstallBehindAnotherWaitsVisiblyAnAlreadyInstalledOneSaysNothing) {
  const std::string bytes = bigger_game("zip");
  const ReleaseManifest release = manifest(bytes, false, false, false);
  // This replaces the slow route that manifest() has just set, so it must come after that call.
  // The gate holds the body back, which keeps the first install busy for as long as the test
  // needs.
  server_.route("/game", {.body = bytes, .gated = true});
  Recorder first;
  Recorder second;
  std::thread running([&] { EXPECT_TRUE(install_game(app_, release, options(first))); });
  while (server_.hits("/game") == 0) std::this_thread::sleep_for(1ms);
  // The second install starts only after the server has seen the first one's request, so it is
  // certain which of them is ahead.
  std::thread behind([&] { EXPECT_TRUE(install_game(app_, release, options(second))); });
  // The gate stays shut until the second install has reported something. Opened sooner, the first
  // could finish before the second began, and there would be no waiting to see.
  for (;;) {
    {
      const std::lock_guard held(second.mutex);
      if (!second.seen.empty()) break;
    }
    std::this_thread::sleep_for(1ms);
  }
  server_.open_gate();
  // Both threads are joined before seen is read below without the lock.
  running.join();
  behind.join();

  for (const auto& progress : first.seen) EXPECT_NE(progress.phase, InstallPhase::waiting);
  // The second install waits, finds the version already in place and closes, with no downloading
  // in between. Its own install number keeps its snapshots apart from the first one's.
  ASSERT_EQ(second.seen.size(), 2U);
  EXPECT_EQ(second.seen[0].phase, InstallPhase::waiting);
  EXPECT_TRUE(second.seen[1].finished);
  EXPECT_NE(second.seen[0].install, first.seen[0].install);

  Recorder third;
  ASSERT_TRUE(install_game(app_, release, options(third)));
  // With nothing to wait for and nothing to do, not even a closing snapshot is sent.
  EXPECT_TRUE(third.seen.empty());
}

TEST(DiskSpaceRefusalTest, SaysNeededAndFreeRoundedOrExactWhenTheyRoundAlike) {
  // The units are decimal: 1'400'000'000 bytes read as 1.4 GB, not as a binary figure.
  EXPECT_EQ(disk_space_refusal("1.2.0", 1'400'000'000, 312'000'000),
            "Not enough disk space for Korva 1.2.0: 1.4 GB needed, 312 MB free");
  // Both amounts would round to 1.0 MB and the message would seem to contradict itself, so the
  // exact byte counts are given.
  EXPECT_EQ(disk_space_refusal("1.2.0", 1'000'400, 1'000'100),
            "Not enough disk space for Korva 1.2.0: 1000400 bytes needed, 1000100 bytes free");
}

TEST(FreeDiskBytesTest, AnswersForAnExistingPathAndTheOsTextOtherwise) {
  const auto here = platform::free_disk_bytes(fs::temp_directory_path());
  ASSERT_TRUE(here) << here.error();
  // Neither the directory nor its child exists, so this also shows that the query does not fall
  // back to the nearest existing parent.
  const auto missing = platform::free_disk_bytes(fs::temp_directory_path() / "korva-no-such-dir" / "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), test::os_text(2, 3));
}

// Which volume is short: the one holding the patches, the staging directory's, or none readable.
struct RoomCase {
  const char* name;
  bool chunked;
  bool short_patches;  // the patches volume has 1 KB free
  bool short_staging;  // the staging volume has 1 KB free
  bool unreadable;     // the free-space query fails
  bool named_size;     // the manifest names the archive's size
  const char* needed;  // the "needed" figure of the refusal, empty when the install goes through
  int requests;        // requests the server sees
};

class DiskRoomTable : public ProgressTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(DiskRoomTable, RefusesEarlyAndLeavesTheOldGame) {
  const RoomCase& c = GetParam();
  const std::string bytes = bigger_game("zip");
  // An older game is put in place so that a refusal can be shown to leave it alone. Its version
  // differs from 1.0.0, so the install has work to do.
  test::write_file(game_dir() / "Korva.exe", "old game");
  test::write_file(game_dir() / ".korva-version", "0.9");
  Recorder recorder;
  InstallOptions chosen = options(recorder);
  std::vector<fs::path> asked;
  // Stands in for the real free-space query. The volume is told by the last part of the path:
  // game-staging is the staging side, and any other path counts as the patches side.
  chosen.free_space = [&](const fs::path& where) -> std::expected<std::uint64_t, std::string> {
    asked.push_back(where);
    // A failed query is not a reason to refuse: the row that uses this expects the install to go
    // through.
    if (c.unreadable) return std::unexpected(std::string("Permission denied (os error 13)"));
    const bool staging = where.filename() == "game-staging";
    return (staging ? c.short_staging : c.short_patches) ? 1000 : 1'000'000'000;
  };
  const auto done = install_game(app_, manifest(bytes, c.chunked, false, c.named_size), chosen);

  const int hits =
      c.chunked ? server_.hits("/chunk0") + server_.hits("/chunk1") + server_.hits("/chunk2") : server_.hits("/game");
  // The count shows how early the refusal came. A size named in the manifest allows it before any
  // request, a size known only from the reply costs one, and a full chunked install makes three.
  EXPECT_EQ(hits, c.requests);
  EXPECT_FALSE(asked.empty());
  if (std::string(c.needed).empty()) {
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(test::read_file(game_dir() / ".korva-version"), "1.0.0");
    return;
  }
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text,
            std::string("Not enough disk space for Korva 1.0.0: ") + c.needed + " needed, 1.0 KB free");
  EXPECT_EQ(done.error().code, util::ErrorCode::no_space);
  EXPECT_EQ(test::read_file(game_dir() / "Korva.exe"), "old game");
  EXPECT_EQ(test::read_file(game_dir() / ".korva-version"), "0.9");
  // file_size throws for a missing file, so even a refusal before the first request must leave an
  // empty file at this path. A refusal for staging comes after the download and keeps the full
  // archive.
  const fs::path archive = launcher_dir() / "patches/1.0.0/korva-game.zip";
  // Refused before the archive: nothing of it written; refused before unpacking: the archive is whole.
  EXPECT_EQ(fs::file_size(archive), c.short_patches ? 0U : bytes.size());
  // A refused install still sends its closing snapshot, so a listener is not left showing a
  // running one.
  EXPECT_TRUE(recorder.seen.back().finished);
}

// The 82 KB is the size of the archive, checked against the patches volume, and the 80 KB is its
// unpacked content, checked against staging. The 1000 free bytes of a short volume read as 1.0 KB.
INSTANTIATE_TEST_SUITE_P(
    Volumes, DiskRoomTable,
    ::testing::Values(RoomCase{"OnePieceShortByContentLength", false, true, false, false, false, "82 KB", 1},
                      RoomCase{"OnePieceShortBySizeNamed", false, true, false, false, true, "82 KB", 0},
                      RoomCase{"ChunkedShortPatches", true, true, false, false, true, "82 KB", 0},
                      RoomCase{"ShortStagingForTheUnpackedZip", false, false, true, false, false, "80 KB", 1},
                      RoomCase{"UnreadableFreeSpaceIsLeftToTheWrites", false, false, false, true, true, "", 1},
                      RoomCase{"EnoughRoom", true, false, false, false, true, "", 3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ProgressTest, TheBridgeCliPrintsOneJsonLinePerSnapshotWithProgress) {
  const std::string bytes = bigger_game("zip");
  // This call also sets the /game route that the command line program downloads from; the program
  // itself gets its manifest as JSON from the file written below.
  const ReleaseManifest release = manifest(bytes, false, false, false);
  const fs::path args = root_ / "args.json";
  const fs::path out = root_ / "out.json";
  const fs::path err = root_ / "err.txt";
  test::write_file(
      args,
      json({{"manifest", {{"gameVersion", "1.0.0"}, {"artifacts", json::array({artifact("zip", bytes)})}}}}).dump());
  const std::string command =
      test::redirected_command(KORVA_TEST_BRIDGE_CLI, "install_game_update --progress -", args, out, err);
  ASSERT_EQ(std::system(command.c_str()), 0) << test::read_file(err);
  // Standard output must hold the result and nothing else, because the parser refuses trailing
  // text. The snapshots go to standard error.
  EXPECT_EQ(json::parse(test::read_file(out))["version"], "1.0.0");
  std::vector<std::string> phases;
  const std::string text = test::read_file(err);
  std::size_t start = 0;
  // Each line on standard error has to be one complete JSON value, or parse throws. The last one
  // needs its newline too, so that start reaches the end of the text and the loop stops.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const json line = json::parse(text.substr(start, end - start));
    if (phases.empty() || phases.back() != line["phase"]) phases.push_back(line["phase"]);
    EXPECT_EQ(line["gameVersion"], "1.0.0");
    start = end + 1;
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"downloading", "verifying", "extracting", "swapping"}));
  // The raw text is searched, so the snapshots must be printed compactly, with no space after the
  // colon.
  EXPECT_NE(text.find("\"finished\":true"), std::string::npos);
}

}  // namespace
}  // namespace korva::install
