// Unpacking on Windows: names in any script, the read-only attribute, and the names Windows gives
// meaning to (drive letters, UNC and device prefixes, backslashes) never reaching outside the staging folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "install/extract.hpp"
#include "platform/utf8.hpp"
#include "support/archives.hpp"
#include "support/hostile.hpp"
#include "support/temp_env.hpp"

namespace korva::install {
namespace {

namespace fs = std::filesystem;
using test::dir_entry;
using test::file_entry;
using test::hardlink_entry;

// Each call to extract() starts from an empty staging folder, so a test can unpack several
// archives without one leaving files for the next.
class ExtractWindowsTest : public test::StagingTest {
 protected:
  // The file in the outside folder gives the hard-link case a target that exists, so a refusal
  // there cannot be put down to a missing file.
  void SetUp() override {
    StagingTest::SetUp();
    test::write_file(outside_ / "secret", "secret");
  }

  // The format string does three jobs: it names the archive file, picks the builder and picks the
  // unpacker. The archive lies in root_, not in staging_, so it never mixes with the unpacked
  // files.
  std::expected<void, std::string> extract(const std::string& format, const std::vector<test::ArchiveEntry>& entries) {
    fs::remove_all(staging_);
    fs::create_directories(staging_);
    const fs::path archive = root_ / ("archive." + format);
    test::write_file(archive, test::make_archive(format, entries));
    return extract_game_archive(format, archive, staging_);
  }
};

// A plain ustar archive of files whose names are raw UTF-8 bytes, as tar writes them on Linux.
// (libarchive's own tar writer on Windows cannot take a name the code page cannot spell.)
std::string ustar_of_files(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out;
  for (const auto& [name, data] : files) {
    // A member is one 512-byte header, its data, then zeros up to the next multiple of 512.
    // Starting from NULs means that fields left unset are already valid and short names end
    // properly.
    std::string header(512, '\0');
    const auto put = [&header](std::size_t at, const std::string& text) { header.replace(at, text.size(), text); };
    // Gives width - 1 digits padded with zeros, and the field's last byte stays the NUL already in
    // the header: octal(0644, 8) is "0000644".
    const auto octal = [](std::uint64_t value, int width) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%0*llo", width - 1, static_cast<unsigned long long>(value));
      return std::string(buffer);
    };
    put(0, name.substr(0, 100));
    put(100, octal(0644, 8));
    put(108, octal(0, 8));
    put(116, octal(0, 8));
    put(124, octal(data.size(), 12));
    put(136, octal(1700000000, 12));
    // The checksum is defined over a header whose own checksum field holds eight spaces, so they
    // must be in place before the sum is taken.
    put(148, std::string(8, ' '));
    header[156] = '0';
    // The explicit length keeps the NUL inside the literal. The literal is split because "\000"
    // would be read as a single octal escape.
    put(257, std::string("ustar\0"
                         "00",
                         8));
    unsigned sum = 0;
    // Without the cast, bytes above 0x7F in a UTF-8 name would count as negative where char is
    // signed, and the sum would be wrong.
    for (const char byte : header) sum += static_cast<unsigned char>(byte);
    // Six digits and a NUL fill seven bytes; the eighth keeps the space written above.
    put(148, octal(sum, 7) + std::string(1, '\0'));
    // The outer modulo stops data that already fills its block from gaining another: 5 bytes get
    // 507 zeros, 512 bytes get none.
    out += header + data + std::string((512 - data.size() % 512) % 512, '\0');
  }
  // Two zero blocks mark the end of a tar archive.
  return out + std::string(1024, '\0');
}

TEST_F(ExtractWindowsTest, NamesInAnyScriptUnpackAsWritten) {
  const std::string names[] = {"donn\u00e9es/\u00e9.txt", "\u540d\u524d/\u30b2\u30fc\u30e0.bin",
                               "Caf\u00e9 \u2713.cfg"};
  for (const std::string format : {"zip", "tar.gz"}) {
    std::vector<test::ArchiveEntry> entries;
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& name : names) {
      entries.push_back(file_entry(name, "data of " + name));
      files.emplace_back(name, "data of " + name);
    }
    std::expected<void, std::string> done;
    if (format == "zip") {
      done = extract(format, entries);
    } else {
      // This branch does not go through extract(), so it has to empty the staging folder itself.
      fs::remove_all(staging_);
      fs::create_directories(staging_);
      test::write_file(root_ / "archive.tar.gz", test::gzip_bytes(ustar_of_files(files)));
      done = extract_game_archive(format, root_ / "archive.tar.gz", staging_);
    }
    ASSERT_TRUE(done) << format << ": " << done.error();
    for (const auto& name : names) {
      // The data includes the name, so two files swapped during unpacking would be noticed too.
      EXPECT_EQ(test::read_file(staging_ / platform::path_from_utf8(name)), "data of " + name) << format << " " << name;
    }
  }
}

TEST_F(ExtractWindowsTest, TarKeepsReadOnlyAsTheAttribute) {
  const auto done = extract("tar.gz", {file_entry("readonly.txt", "r", 0444), file_entry("plain.txt", "p", 0644)});
  ASSERT_TRUE(done) << done.error();
  const auto owner_write = [&](const char* name) {
    return (fs::status(staging_ / name).permissions() & fs::perms::owner_write) != fs::perms::none;
  };
  EXPECT_FALSE(owner_write("readonly.txt"));
  EXPECT_TRUE(owner_write("plain.txt"));
  // A later install must still be able to replace it.
  fs::permissions(staging_ / "readonly.txt", fs::perms::owner_write, fs::perm_options::add);
}

// Zip and tar differ here: a bad name in a zip fails the whole unpack, while tar skips that entry
// and still unpacks "kept". A tar hard link to an outside path is an error.
TEST_F(ExtractWindowsTest, WindowsNamesNeverReachOutside) {
  const std::string outside = platform::path_to_utf8(outside_);
  const std::string bad_path = "invalid Zip archive: Invalid file path";
  const std::vector<test::Hostile> cases = {
      {"zip drive absolute", "zip", {file_entry(outside + "\\evil", "x")}, bad_path, ""},
      {"zip drive absolute, forward slashes", "zip", {file_entry("C:/korva-evil", "x")}, bad_path, ""},
      {"zip drive relative", "zip", {file_entry("C:korva-evil", "x")}, bad_path, ""},
      {"zip UNC", "zip", {file_entry("\\\\127.0.0.1\\c$\\korva-evil", "x")}, bad_path, ""},
      {"zip device namespace", "zip", {file_entry("\\\\?\\C:\\korva-evil", "x")}, bad_path, ""},
      {"zip root of the drive", "zip", {file_entry("\\korva-evil", "x")}, bad_path, ""},
      {"zip backslash dot-dot",
       "zip",
       {file_entry("ok.txt", "1"), file_entry("a\\..\\..\\outside\\evil", "x")},
       bad_path,
       "ok.txt"},
      {"zip backslashes inside", "zip", {file_entry("dir\\sub\\file.txt", "x")}, "", "dir/sub/file.txt"},
      {"tar dot-dot with backslashes skipped",
       "tar.gz",
       {file_entry("..\\outside\\evil", "x"), file_entry("kept", "k")},
       "",
       "kept"},
      {"tar drive absolute", "tar.gz", {file_entry(outside + "\\evil", "x"), file_entry("kept", "k")}, "", "kept"},
      {"tar UNC", "tar.gz", {file_entry("\\\\127.0.0.1\\c$\\korva-evil", "x"), file_entry("kept", "k")}, "", "kept"},
      {"tar hard link to a drive path",
       "tar.gz",
       {hardlink_entry("hard", outside + "\\secret")},
       "trying to unpack outside of destination path",
       ""},
  };
  // A name with a leading backslash but no drive lands on the current drive, which need not be C:,
  // so the root of the test folder's drive is checked as well.
  test::expect_contained(cases, root_, staging_, outside_, [&](const std::string& label) {
    EXPECT_FALSE(fs::exists("C:\\korva-evil")) << label;
    EXPECT_FALSE(fs::exists(root_.root_path() / "korva-evil")) << label;
  });
}

}  // namespace
}  // namespace korva::install
