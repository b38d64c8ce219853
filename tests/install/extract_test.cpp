/*
 * Builds small zip and tar.gz archives in memory, unpacks them into a staging folder and checks
 * the files, permission bits or error text that come out. The fixture's extract() writes the bytes
 * to disk and calls the extractor, while the table of hostile archives goes through a shared
 * helper that is also given the folder outside staging. Several expectations differ by format,
 * since zip refuses some paths that tar skips or makes relative. extract() does not empty staging,
 * so the loops here do that themselves before each archive.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>

#include <filesystem>

#include "install/extract.hpp"
#include "support/archives.hpp"
#include "support/hostile.hpp"
#include "support/temp_env.hpp"

namespace korva::install {
namespace {

namespace fs = std::filesystem;
using test::dir_entry;
using test::file_entry;
using test::hardlink_entry;
using test::symlink_entry;

class ExtractTest : public test::StagingTest {
 protected:
  // The format serves both as file suffix and as the extractor's argument, so bytes of the wrong
  // kind can be passed under either name. A later call with the same format overwrites the
  // archive.
  std::expected<void, std::string> extract(const std::string& format, const std::string& bytes) {
    const fs::path archive = root_ / ("archive." + format);
    test::write_file(archive, bytes);
    return extract_game_archive(format, archive, staging_);
  }

  [[nodiscard]] bool outside_is_empty() const { return fs::is_empty(outside_); }
};

TEST_F(ExtractTest, UnpacksBothFormatsKeepingTheExecuteBit) {
  for (const std::string format : {"zip", "tar.gz"}) {
    fs::remove_all(staging_);
    fs::create_directories(staging_);
    // An older file is put in place first, so the test also shows that unpacking replaces what is
    // there.
    test::write_file(staging_ / "Korva.exe", "old");
    const auto done = extract(
        format,
        test::make_archive(
            format, {file_entry("Korva.exe", "new game", 0755), dir_entry("Data/"), file_entry("Data/Deep/x.bin", "x"),
                     symlink_entry("Data/link", "Deep/x.bin"), file_entry(".korva-version", "from archive")}));
    ASSERT_TRUE(done) << format << ": " << done.error();
    EXPECT_EQ(test::read_file(staging_ / "Korva.exe"), "new game") << format;
    // Reads through the link. Its target, Deep/x.bin, is relative to the link's own folder, so it
    // leads to Data/Deep/x.bin.
    EXPECT_EQ(test::read_file(staging_ / "Data/link"), "x") << format;
    EXPECT_EQ(test::read_file(staging_ / ".korva-version"), "from archive") << format;
    struct stat info {};
    ASSERT_EQ(::stat((staging_ / "Korva.exe").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IXUSR, 0U) << format;
    // The counterpart of the check above: a file packed without the execute bit must not gain it.
    ASSERT_EQ(::stat((staging_ / "Data/Deep/x.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IXUSR, 0U) << format;
  }
}

TEST_F(ExtractTest, NonAsciiNamesUnpackWhateverTheProcessLocale) {
  // In the C locale, a name conversion that leaned on the locale could not handle these letters,
  // so the names have to be treated as UTF-8 throughout.
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  const std::string name = "donn\u00e9es/\u00e9.txt";
  for (const std::string format : {"zip", "tar.gz"}) {
    fs::remove_all(staging_);
    fs::create_directories(staging_);
    const std::string bytes = test::make_archive(format, {file_entry(name, "accented")});
    if (format == "zip") {
      // Makes sure a local file header starts at byte 0, which the fixed index below relies on.
      ASSERT_TRUE(bytes.starts_with(std::string_view("PK\x03\x04", 4)));
      // The flags are a little-endian pair at bytes 6 and 7. The UTF-8 flag is bit 11, or 0x0800,
      // which is 0x08 in the second byte.
      EXPECT_NE(static_cast<unsigned char>(bytes[7]) & 0x08, 0) << "the entry carries the UTF-8 flag";
    }
    const auto done = extract(format, bytes);
    ASSERT_TRUE(done) << format << ": " << done.error();
    EXPECT_EQ(test::read_file(staging_ / fs::u8path(name)), "accented") << format;
  }
}

TEST_F(ExtractTest, TarRestoresTheReadOnlyFlagAndNoOtherPermission) {
  const auto done =
      extract("tar.gz",
              test::make_archive("tar.gz", {file_entry("readonly.txt", "r", 0444), file_entry("Korva.exe", "x", 0555),
                                            file_entry("shared.txt", "s", 0666), file_entry("plain.txt", "p", 0644)}));
  ASSERT_TRUE(done) << done.error();
  const struct {
    const char* name;
    // Whether the owner may write; the other write bits are checked apart, for each file.
    bool writable;
  } cases[] = {{"readonly.txt", false}, {"Korva.exe", false}, {"shared.txt", true}, {"plain.txt", true}};
  for (const auto& [name, writable] : cases) {
    struct stat info {};
    ASSERT_EQ(::stat((staging_ / name).c_str(), &info), 0) << name;
    EXPECT_EQ((info.st_mode & S_IWUSR) != 0, writable) << name;
    // For shared.txt, packed as 0666, the group and other write bits have to be gone, leaving 0644
    // at most.
    EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0U) << name << ": group and others never gain write permission";
  }
}

TEST_F(ExtractTest, TarDirectoriesListedAfterTheirFilesStillHoldThem) {
  // The file comes first, so its parents must be made for it, and the later entries for a/b and a
  // must accept folders that already exist with contents. Nothing lists "empty" itself, so it has
  // to be created on the way to "empty/inner".
  const auto done = extract("tar.gz", test::make_archive("tar.gz", {file_entry("a/b/file", "data"), dir_entry("a/b"),
                                                                    dir_entry("a"), dir_entry("empty/inner")}));
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(test::read_file(staging_ / "a/b/file"), "data");
  EXPECT_TRUE(fs::is_directory(staging_ / "empty/inner"));
}

// Zip refuses a name that climbs out, yet accepts a dot-dot that stays inside. Tar skips a file
// with a dot-dot name and carries on, and strips the leading slash from an absolute one, but fails
// on a link that leads outside.
TEST_F(ExtractTest, HostileArchivesNeverWriteOutside) {
  const std::string outside = (root_ / "outside").string();
  // Staging is renamed into the game folder, so an absolute link into it leads nowhere afterwards.
  const std::string staging = staging_.string();
  // Each row gives a label, the format, the entries, the expected error (empty when unpacking
  // should succeed) and a path expected in staging (empty for none). A row with both an error and
  // a path shows that entries before the refused one stay unpacked. The two chain rows mark the
  // limit on links: a path through l4 follows four links to reach d and works, while one through
  // l5 follows five and fails.
  const std::vector<test::Hostile> cases = {
      {"zip dot-dot",
       "zip",
       {file_entry("ok.txt", "1"), file_entry("../outside/evil", "x")},
       "invalid Zip archive: Invalid file path",
       "ok.txt"},
      {"zip backslash dot-dot",
       "zip",
       {file_entry("a\\..\\..\\outside\\evil", "x")},
       "invalid Zip archive: Invalid file path",
       ""},
      {"zip absolute", "zip", {file_entry(outside + "/evil", "x")}, "invalid Zip archive: Invalid file path", ""},
      {"zip drive", "zip", {file_entry("C:\\evil", "x")}, "invalid Zip archive: Invalid file path", ""},
      {"zip inner dot-dot stays inside", "zip", {file_entry("a/../inside.txt", "x")}, "", "inside.txt"},
      {"zip dot entries", "zip", {dir_entry("./"), file_entry("./dot.txt", "x")}, "", "dot.txt"},
      {"zip link out then through",
       "zip",
       {file_entry("first", "1"), symlink_entry("escape", outside), file_entry("escape/evil", "x")},
       "invalid Zip archive: Invalid file path",
       "first"},
      {"zip relative link out then through",
       "zip",
       {symlink_entry("up", ".."), file_entry("up/outside/evil", "x")},
       "invalid Zip archive: Invalid file path",
       ""},
      {"zip absolute link into staging then through",
       "zip",
       {dir_entry("real/"), symlink_entry("in", staging + "/real"), file_entry("in/evil", "x")},
       "invalid Zip archive: Invalid file path",
       ""},
      {"zip link over a later file",
       "zip",
       {symlink_entry("target", outside + "/evil"), file_entry("target", "x")},
       "",
       "target"},
      {"zip link chain too deep",
       "zip",
       {dir_entry("d/"), symlink_entry("l1", "d"), symlink_entry("l2", "l1"), symlink_entry("l3", "l2"),
        symlink_entry("l4", "l3"), symlink_entry("l5", "l4"), file_entry("l5/x", "x")},
       "invalid Zip archive: Extraction followed a symlink too deep",
       ""},
      {"zip link chain of four",
       "zip",
       {dir_entry("d/"), symlink_entry("l1", "d"), symlink_entry("l2", "l1"), symlink_entry("l3", "l2"),
        symlink_entry("l4", "l3"), file_entry("l4/x", "x")},
       "",
       "d/x"},
      {"tar dot-dot skipped", "tar.gz", {file_entry("../outside/evil", "x"), file_entry("kept", "k")}, "", "kept"},
      {"tar absolute made relative", "tar.gz", {file_entry(outside + "/abs", "x")}, "", outside.substr(1) + "/abs"},
      {"tar link to outside",
       "tar.gz",
       {symlink_entry("escape", outside), file_entry("escape/evil", "x")},
       "trying to unpack outside of destination path",
       ""},
      {"tar relative link to outside",
       "tar.gz",
       {symlink_entry("escape", "../outside")},
       "trying to unpack outside of destination path",
       ""},
      {"tar absolute link to outside",
       "tar.gz",
       {file_entry("first", "1"), symlink_entry("abs", outside + "/secret")},
       "trying to unpack outside of destination path",
       "first"},
      {"tar absolute link into staging",
       "tar.gz",
       {file_entry("real", "r"), symlink_entry("in", staging + "/real")},
       "trying to unpack outside of destination path",
       "real"},
      {"tar absolute link to the root",
       "tar.gz",
       {symlink_entry("root", "/")},
       "trying to unpack outside of destination path",
       ""},
      {"tar hard link to outside",
       "tar.gz",
       {hardlink_entry("hard", outside + "/secret")},
       "trying to unpack outside of destination path",
       ""},
      {"tar hard link with dot-dot",
       "tar.gz",
       {hardlink_entry("hard", "../outside/secret")},
       "trying to unpack outside of destination path",
       ""},
      {"tar hard link inside", "tar.gz", {file_entry("real", "r"), hardlink_entry("hard", "real")}, "", "hard"},
  };
  // The links need a real target: without this file, a hard link could fail merely because there
  // was nothing to link to.
  test::write_file(outside_ / "secret", "secret");
  test::expect_contained(cases, root_, staging_, outside_);
}

// Rewrites the compression method of every entry of a stored zip, in the local and central headers.
std::string with_zip_method(std::string zip, std::uint16_t method) {
  // Steps from one signature to the next and overwrites the two bytes at the given offset, low
  // byte first, so method 6 is written as 06 00. It matches raw bytes, so the contents of an entry
  // must not contain a signature.
  const auto patch = [&zip, method](std::string_view signature, std::size_t offset) {
    for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4)) {
      zip[at + offset] = static_cast<char>(method & 0xFF);
      zip[at + offset + 1] = static_cast<char>(method >> 8);
    }
  };
  // The method sits at offset 8 in a local header but at 10 in a central one, which has an extra
  // two-byte version field before it. Both are changed so that the headers agree.
  patch(std::string_view("PK\x03\x04", 4), 8);
  patch(std::string_view("PK\x01\x02", 4), 10);
  return zip;
}

TEST_F(ExtractTest, DamagedZipEntriesFail) {
  // Stored without compression, so the payload appears as plain text that can be found and altered
  // below.
  const std::string stored = test::make_archive("zip", {file_entry("Korva.exe", "payload-bytes")}, true);
  const auto unsupported = extract("zip", with_zip_method(stored, 6));
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error(), "unsupported Zip archive: Compression method not supported");

  std::string corrupt = stored;
  const auto at = corrupt.find("payload-bytes");
  ASSERT_NE(at, std::string::npos);
  // Changes one letter and keeps the length, so the recorded checksum is the only thing that no
  // longer fits.
  corrupt[at] = 'P';
  const auto bad_crc = extract("zip", corrupt);
  ASSERT_FALSE(bad_crc);
  EXPECT_TRUE(bad_crc.error().starts_with("invalid Zip archive: ")) << bad_crc.error();

  const auto not_zip = extract("zip", "definitely not a zip archive");
  ASSERT_FALSE(not_zip);
  EXPECT_TRUE(not_zip.error().starts_with("invalid Zip archive: ")) << not_zip.error();

  const auto not_gzip = extract("tar.gz", "definitely not gzip");
  // Only the failure is checked here; the wording for a broken stream is covered by the next test.
  ASSERT_FALSE(not_gzip);
}

TEST_F(ExtractTest, DamagedTarOrGzipStreamsFailInsteadOfSkipping) {
  const std::vector<test::ArchiveEntry> entries = {file_entry("Korva.exe", "game", 0755), file_entry("Data/a.bin", "a"),
                                                   file_entry("Data/b.bin", "b")};
  // Kept as a bare tar so that damage can be done either to the tar inside or to the gzip layer
  // around it.
  const std::string tar = test::make_archive("tar", entries);
  // pax_restricted writes one 512-byte header and one data block per small file.
  const std::size_t second_header = 1024;
  // A tar header begins with the entry's name, so this confirms the offset before bytes are
  // changed relative to it.
  ASSERT_EQ(tar.substr(second_header, 10), "Data/a.bin");

  std::string bad_checksum = tar;
  // The header's checksum field starts at byte 148. Choosing between '1' and '2' guarantees that
  // the digit really changes.
  bad_checksum[second_header + 148] = bad_checksum[second_header + 148] == '1' ? '2' : '1';
  std::string junk = tar;
  // One whole block is inserted, so the headers after it stay on 512-byte boundaries and the junk
  // is the only thing wrong.
  junk.insert(second_header, std::string(512, 'j'));
  std::string bad_crc = test::gzip_bytes(tar);
  // A gzip stream ends with a four-byte CRC and a four-byte length, so the eighth byte from the
  // end is the first of the CRC. XOR with a non-zero value always alters it.
  bad_crc[bad_crc.size() - 8] = static_cast<char>(bad_crc[bad_crc.size() - 8] ^ 0x5A);
  std::string truncated = test::gzip_bytes(tar);
  // Cuts off exactly that trailer and leaves the compressed data complete.
  truncated.resize(truncated.size() - 8);

  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"header with a bad checksum", test::gzip_bytes(bad_checksum)},
      {"junk between entries", test::gzip_bytes(junk)},
      {"gzip CRC trailer flipped", bad_crc},
      {"gzip trailer missing", truncated},
      {"plain tar served as tar.gz", tar},
      {"garbage after the gzip stream", test::gzip_bytes(tar) + "garbage"},
  };
  for (const auto& [label, bytes] : cases) {
    // Emptied each time so that one damaged stream leaves nothing behind for the next.
    fs::remove_all(staging_);
    fs::create_directories(staging_);
    const auto done = extract("tar.gz", bytes);
    ASSERT_FALSE(done) << label;
    EXPECT_TRUE(done.error().starts_with("failed to read tar.gz archive: ")) << label << ": " << done.error();
  }
  // The control: the same tar unpacks when left alone, so the failures above come from the damage.
  EXPECT_TRUE(extract("tar.gz", test::gzip_bytes(tar))) << "the undamaged stream";
  // Zero bytes after the stream are accepted as padding, unlike the word "garbage" in the table
  // above.
  EXPECT_TRUE(extract("tar.gz", test::gzip_bytes(tar) + std::string(512, '\0'))) << "zero block padding";
  // Gzip members placed end to end decompress as one stream. The cut at 1024 falls after the first
  // entry, so the second member opens with the header of Data/a.bin, and a reader that stopped
  // after one member would miss both Data files.
  const std::string halves = test::gzip_bytes(tar.substr(0, 1024)) + test::gzip_bytes(tar.substr(1024));
  EXPECT_TRUE(extract("tar.gz", halves)) << "two gzip members";
  EXPECT_EQ(test::read_file(staging_ / "Data/b.bin"), "b");
}

}  // namespace
}  // namespace korva::install
