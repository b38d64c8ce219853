/*
 * Builds zip, tar and gzip bytes in memory for the tests through libarchive's writer. The entry
 * helpers only fill plain descriptions; make_archive turns each one into a header plus, for files,
 * its data, and a callback appends the blocks libarchive emits to a string. That string is
 * complete only once the writer has been closed, because closing flushes the compressor and the
 * end-of-archive records. Names and link targets are not checked here, so a test can ask for paths
 * that climb out of a folder.
 */
#include "support/archives.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

#include "platform/locale.hpp"
#include "platform/utf8.hpp"

namespace korva::test {

namespace {

// Sets a name or link target given as UTF-8. On Windows libarchive's writers take names the
// process code page cannot spell only in their wide form (the UTF-8 form fails, and the zip writer
// then reads a null name).
void set_text(archive_entry* entry, [[maybe_unused]] void (*set_wide)(archive_entry*, const wchar_t*),
              [[maybe_unused]] void (*set_utf8)(archive_entry*, const char*), const std::string& text) {
#ifdef _WIN32
  // The temporary path lives until the end of this statement, which is long enough because the
  // wide setters passed in are libarchive's copying ones.
  set_wide(entry, platform::path_from_utf8(text).c_str());
#else
  set_utf8(entry, text.c_str());
#endif
}

}  // namespace

ArchiveEntry file_entry(std::string name, std::string data, unsigned mode) {
  return {std::move(name), std::move(data), ArchiveEntry::Kind::file, mode};
}
ArchiveEntry dir_entry(std::string name) { return {std::move(name), {}, ArchiveEntry::Kind::directory, 0755}; }
// The target travels in the data field. make_archive reads that field as a link target or as file
// contents depending on the kind, so the kind has to match what was stored.
ArchiveEntry symlink_entry(std::string name, std::string target) {
  return {std::move(name), std::move(target), ArchiveEntry::Kind::symlink, 0777};
}
ArchiveEntry hardlink_entry(std::string name, std::string target) {
  return {std::move(name), std::move(target), ArchiveEntry::Kind::hardlink, 0644};
}

std::string make_archive(const std::string& format, const std::vector<ArchiveEntry>& entries, bool stored) {
  // The writer converts names through the thread's locale too; tests run in the C locale.
  const platform::ScopedUtf8Conversions utf8_names;
  // The deleter frees the writer on the throwing paths as well as on the normal return.
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
  if (format == "zip") {
    archive_write_set_format_zip(writer.get());
    // Names are UTF-8 and say so (the entry's UTF-8 flag), whatever the test's locale.
    archive_write_set_options(writer.get(), "zip:hdrcharset=UTF-8");
    if (stored) archive_write_set_options(writer.get(), "zip:compression=store");
  } else {
    // Restricted pax writes plain ustar headers and adds extended ones only for entries that need
    // them. Any format other than "zip" comes here and any but "tar" is gzipped, so a mistyped
    // format yields a tar.gz and not an error. The stored flag has no effect on this branch.
    archive_write_set_format_pax_restricted(writer.get());
    if (format != "tar") {
      archive_write_add_filter_gzip(writer.get());
      // No time in the gzip header: the same entries must give the same bytes in any second.
      archive_write_set_filter_option(writer.get(), "gzip", "timestamp", nullptr);
    }
  }
  std::string bytes;
  // The lambda captures nothing, so it converts to the plain function pointer libarchive expects,
  // and the string comes in through the user pointer. Returning the full size says that the whole
  // block was taken.
  const auto on_write = [](archive*, void* user, const void* data, size_t size) -> la_ssize_t {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
  };
  // Format, filter and options have to be set before this call, since the output is set up from
  // them here.
  if (archive_write_open2(writer.get(), &bytes, nullptr, on_write, nullptr, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  for (const auto& item : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    set_text(entry.get(), archive_entry_copy_pathname_w, archive_entry_set_pathname_utf8, item.name);
    // A fixed time keeps the bytes the same from run to run; the clock would change the headers.
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    switch (item.kind) {
      case ArchiveEntry::Kind::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // The size goes into the header, and libarchive accepts no more data for the entry than it
        // declares, so it must be set before the header is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
        break;
      case ArchiveEntry::Kind::directory:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case ArchiveEntry::Kind::symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        set_text(entry.get(), archive_entry_copy_symlink_w, archive_entry_set_symlink_utf8, item.data);
        break;
      case ArchiveEntry::Kind::hardlink:
        // A hard link has no file type of its own: it is a regular file entry with a link target
        // set. Its size is zero because no data follows the header.
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        set_text(entry.get(), archive_entry_copy_hardlink_w, archive_entry_set_hardlink_utf8, item.data);
        archive_entry_set_size(entry.get(), 0);
        break;
    }
    archive_entry_set_perm(entry.get(), static_cast<mode_t>(item.mode));
    // libarchive's codes fall as they get worse: OK is 0, WARN is -20, FAILED is -25 and FATAL is
    // -30. A warning still writes the entry and passes, while -25 and -30 throw.
    if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN) {
      throw std::runtime_error(archive_error_string(writer.get()));
    }
    // For links the data field is the target, already stored in the header, so only files write a
    // body.
    if (item.kind == ArchiveEntry::Kind::file && !item.data.empty()) {
      archive_write_data(writer.get(), item.data.data(), item.data.size());
    }
  }
  // Closing must come before the return: it pushes out buffered data through on_write, and without
  // it the archive would be cut short.
  archive_write_close(writer.get());
  return bytes;
}

// Uses the raw format, which writes one entry's contents with no header around them, so the gzip
// filter sees just the given bytes. The entry is still required by the API, but its name does not
// reach the output.
std::string gzip_bytes(const std::string& data) {
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
  archive_write_set_format_raw(writer.get());
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_filter_option(writer.get(), "gzip", "timestamp", nullptr);
  // No block padding: the stream ends with its own trailer.
  archive_write_set_bytes_in_last_block(writer.get(), 1);
  std::string bytes;
  const auto on_write = [](archive*, void* user, const void* block, size_t size) -> la_ssize_t {
    static_cast<std::string*>(user)->append(static_cast<const char*>(block), size);
    return static_cast<la_ssize_t>(size);
  };
  if (archive_write_open2(writer.get(), &bytes, nullptr, on_write, nullptr, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
  archive_entry_set_pathname(entry.get(), "data");
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
  archive_write_header(writer.get(), entry.get());
  archive_write_data(writer.get(), data.data(), data.size());
  archive_write_close(writer.get());
  return bytes;
}

// The tag goes into both files, so a test can tell which archive an installed file came from: "v1"
// gives "game v1" and "level of v1". The program is marked executable, the level file keeps the
// default mode.
std::string game_archive(const std::string& format, const std::string& tag) {
  return make_archive(format, {file_entry("Korva.exe", "game " + tag, 0755), dir_entry("Data"),
                               file_entry("Data/level.bin", "level of " + tag)});
}

}  // namespace korva::test
