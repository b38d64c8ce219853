/*
 * Runs the real Updater against a loopback server, with a callback in place of starting an
 * installer. A test first sets the endpoint's answer and, if needed, the package; then check()
 * only reports an offer, while download_and_install() fetches the answer, downloads the package,
 * verifies it and hands the file to the callback. The callback records what it was given, so a
 * refused update shows as an empty record. Refused downloads must also leave no folder behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "support/temp_env.hpp"
#include "support/test_server.hpp"
#include "test_files.hpp"
#include "update/updater.hpp"

namespace korva::update {
namespace {

namespace fs = std::filesystem;
using test::base64;
using test::kSignatures;

// A stand-in update service on 127.0.0.1 that stops with the test.
class UpdateServer {
 public:
  // Until a test sets another answer, the endpoint reports that there is no update.
  UpdateServer() { answer(204, ""); }
  void answer(int status, std::string body) {
    // This path is the endpoint template filled with the target and version that make_updater
    // sets; change them together or the request misses the route.
    server_.route("/api/updates/launcher/linux-x86_64/0.1.14", {.status = status, .body = std::move(body)});
  }
  // With piece_bytes at 0 the body goes out at once; another value splits it, so that a download
  // can fail partway.
  void serve_package(std::string bytes, int status = 200, std::size_t piece_bytes = 0) {
    server_.route("/package", {.status = status, .body = std::move(bytes), .piece_bytes = piece_bytes});
  }
  [[nodiscard]] std::string base() const { return server_.url(""); }

 private:
  test::TestServer server_;
};

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("korva-updater-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left.
    fs::remove_all(root_);
    fs::create_directories(root_);
    package_ = test::read_file(kSignatures / "package.bin");
    // Serves the genuine package by default, so most tests only choose an answer.
    server_.serve_package(package_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The default limit is 1,048,576 bytes, well above what the tests need; the size cases pass 8
  // instead.
  Updater make_updater(std::size_t max_package = 1U << 20U) {
    UpdaterSettings settings;
    settings.endpoint_template = server_.base() + "/api/updates/launcher/{{target}}/{{current_version}}";
    settings.public_key = base64(test::read_file(kSignatures / "good.pub"));
    settings.current_version = "0.1.14";
    settings.target = "linux-x86_64";
    settings.download_parent = root_ / "updates";
    settings.max_package_bytes = max_package;
    // The callback refers to this fixture, so the updater must not outlive it; the tests keep it
    // as a local variable.
    return Updater(settings, [this](const fs::path& installer) -> std::expected<std::uint32_t, std::string> {
      started_.push_back(installer);
      // Read at the moment of the start, so the record shows what the installer file held then,
      // whatever happens to it later.
      started_bytes_.push_back(test::read_file(installer));
      return 4242U;
    });
  }

  // Version and signature file are chosen separately, so a test can pair a version with a
  // signature made for another one.
  std::string offer_json(const std::string& version, const std::string& signature_file) {
    return nlohmann::json{{"version", version},
                          {"notes", "Faster lobbies"},
                          {"pub_date", "2026-12-01T00:00:00Z"},
                          {"url", server_.base() + "/package"},
                          {"signature", base64(test::read_file(kSignatures / signature_file))}}
        .dump();
  }

  [[nodiscard]] std::size_t leftover_folders() const {
    // The updates folder does not exist until something creates it, and iterating over a missing
    // folder would throw.
    if (!fs::exists(root_ / "updates")) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(root_ / "updates"), fs::directory_iterator()));
  }

  UpdateServer server_;
  fs::path root_;
  std::string package_;
  // Entry n of started_ and entry n of started_bytes_ belong to the same start.
  std::vector<fs::path> started_;
  std::vector<std::string> started_bytes_;
};

TEST_F(UpdaterTest, NoContentMeansNoUpdate) {
  server_.answer(204, "");
  auto updater = make_updater();
  const auto offer = updater.check();
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_FALSE(offer->has_value());
}

TEST_F(UpdaterTest, ServerErrorFailsWithTheStatusText) {
  server_.answer(500, R"({"error":"boom"})");
  auto updater = make_updater();
  const auto offer = updater.check();
  ASSERT_FALSE(offer);
  EXPECT_EQ(offer.error(), "update endpoint did not respond with a successful status code");
}

TEST_F(UpdaterTest, SameOrOlderVersionIsNotOffered) {
  auto updater = make_updater();
  // 0.1.2 would sort after 0.1.14 as text; it is older because 2 is less than 14 as a number.
  for (const char* version : {"0.1.14", "0.1.2", "0.0.99"}) {
    server_.answer(200, offer_json(version, "prehashed.minisig"));
    const auto offer = updater.check();
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_FALSE(offer->has_value()) << version;
  }
  // The server still answers with 0.0.99. What check() reports as a success without an offer is an
  // error here, since there is nothing to install.
  const auto install = updater.download_and_install();
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error(), "no update is available");
  EXPECT_TRUE(started_.empty());
}

TEST_F(UpdaterTest, VerifiedPackageIsStartedFromAPrivateFolder) {
  server_.answer(200, offer_json("0.2.0", "prehashed.minisig"));
  auto updater = make_updater();
  const auto offer = updater.check();
  ASSERT_TRUE(offer && offer->has_value());
  EXPECT_EQ((*offer)->version, "0.2.0");

  const auto started = updater.download_and_install();
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->version, "0.2.0");
  EXPECT_EQ(started->pid, 4242U);
  ASSERT_EQ(started_.size(), 1U);
  EXPECT_EQ(started_bytes_[0], package_);

  struct stat file_info {};
  struct stat folder_info {};
  ASSERT_EQ(::stat(started_[0].c_str(), &file_info), 0);
  ASSERT_EQ(::stat(started_[0].parent_path().c_str(), &folder_info), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may read, write and
  // execute, and nobody else has access.
  EXPECT_EQ(file_info.st_mode & 0777U, 0700U);
  EXPECT_EQ(folder_info.st_mode & 0777U, 0700U);
  // The installer lies exactly one level down, in a folder of its own under the download parent.
  EXPECT_EQ(started_[0].parent_path().parent_path(), root_ / "updates");
}

TEST_F(UpdaterTest, PerPlatformEntryAndLegacySignatureWork) {
  server_.answer(200, nlohmann::json{{"version", "0.3.0"},
                                     {"platforms",
                                      {{"linux-x86_64",
                                        {{"url", server_.base() + "/package"},
                                         {"signature", base64(test::read_file(kSignatures / "legacy.minisig"))}}}}}}
                          .dump());
  auto updater = make_updater();
  // No check() comes first: download_and_install() fetches the answer itself.
  const auto started = updater.download_and_install();
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->version, "0.3.0");
}

TEST_F(UpdaterTest, TamperedOrOversizedPackageIsNeverStarted) {
  std::string tampered = package_;
  tampered.back() ^= 0x01;
  // Each case breaks one thing and keeps the rest good; the 404 even carries the genuine package,
  // so only its status can stop it. With a limit of 8 and pieces of 4, two pieces fit and the
  // third crosses the limit. Cases that leave out the last two fields get status 200 and an
  // unsplit body.
  const struct {
    const char* what;
    std::string served;
    const char* signature;
    std::size_t max_package;
    std::string error_start;
    int status = 200;
    std::size_t piece_bytes = 0;
  } cases[] = {
      {"one byte changed", tampered, "prehashed.minisig", 1U << 20U, "signature verification failed"},
      {"signed by another key", package_, "other.minisig", 1U << 20U, "the signature was made with a different key"},
      {"larger than allowed", package_, "prehashed.minisig", 8, "update download failed: "},
      // Part of it is on disk by then; the cut-off file goes with its folder.
      {"cut off at the limit after some pieces", package_, "prehashed.minisig", 8,
       "update download failed: response body exceeds 8 bytes", 200, 4},
      {"not found", package_, "prehashed.minisig", 1U << 20U, "update download failed: 404 Not Found", 404},
  };
  for (const auto& c : cases) {
    server_.serve_package(c.served, c.status, c.piece_bytes);
    server_.answer(200, offer_json("0.2.0", c.signature));
    auto updater = make_updater(c.max_package);
    const auto started = updater.download_and_install();
    ASSERT_FALSE(started) << c.what;
    // Only the start is compared, because the "larger than allowed" case fixes no more than the
    // common prefix.
    EXPECT_TRUE(started.error().starts_with(c.error_start)) << c.what << ": " << started.error();
    EXPECT_TRUE(started_.empty()) << c.what;
    EXPECT_EQ(leftover_folders(), 0U) << c.what;
  }
}

TEST_F(UpdaterTest, SignatureMustNameTheOfferedVersion) {
  // The package and its signature are genuine in each case; what fails is the match between the
  // trusted comment and the offered version. That match is on the exact spelling: v0.2.0 and
  // 0.2.0+7 pass as newer than 0.1.14 but are not what the signer wrote.
  const struct {
    const char* what;
    const char* version;
    const char* signature;
  } cases[] = {
      {"a package signed as 0.2.0 offered as 0.3.0", "0.3.0", "prehashed.minisig"},
      {"a package signed as 0.3.0 offered as 0.2.0", "0.2.0", "legacy.minisig"},
      {"the same version in another spelling", "v0.2.0", "prehashed.minisig"},
      {"build metadata the signer did not write", "0.2.0+7", "prehashed.minisig"},
      {"a trusted comment that names no version", "0.2.0", "unbound.minisig"},
  };
  for (const auto& c : cases) {
    server_.answer(200, offer_json(c.version, c.signature));
    auto updater = make_updater();
    const auto started = updater.download_and_install();
    ASSERT_FALSE(started) << c.what;
    EXPECT_EQ(started.error(), std::string("update signature does not match version ") + c.version) << c.what;
    EXPECT_TRUE(started_.empty()) << c.what;
    EXPECT_EQ(leftover_folders(), 0U) << c.what;
  }
}

TEST_F(UpdaterTest, InstallRefusesAnOfferThatIsNotNewer) {
  auto updater = make_updater();
  // The two empty strings are the notes and the publication date. The signature names 0.2.0, yet
  // the error is about the version not being newer, so that check comes before the signature is
  // matched.
  const UpdateOffer offer{"0.1.14", "", "", server_.base() + "/package",
                          base64(test::read_file(kSignatures / "prehashed.minisig"))};
  // install() takes an offer directly, without the filtering the endpoint answer goes through, so
  // it has to compare the versions itself.
  const auto started = updater.install(offer);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "refusing update 0.1.14: not newer than 0.1.14");
  EXPECT_TRUE(started_.empty());
}

}  // namespace
}  // namespace korva::update
