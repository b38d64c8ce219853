/*
 * Unpacks a Zip archive into a contained directory tree and, as a separate task, adds up the sizes
 * its entries declare. For unpacking, libarchive pulls bytes through a FileSource, and
 * place_entries is given a callback that passes an entry to ZipExtractor. Entry names are resolved
 * through the tree before anything is created under them. File data comes from the same reader as
 * the headers, so an entry must be written before the next header is read. The size pass opens its
 * own file and reader and writes nothing.
 */
#include <archive.h>
#include <archive_entry.h>

#include "install/extract.hpp"
#include "install/extract_shared.hpp"
#include "install/file_source.hpp"
#include "platform/file_io.hpp"
#include "platform/locale.hpp"
#include "platform/utf8.hpp"

namespace korva::install::extraction {
namespace fs = std::filesystem;

namespace {

// Keeps the reader and the tree without owning them, so both must outlive it.
class ZipExtractor {
 public:
  ZipExtractor(archive* reader, const ContainedTree& tree) : reader_(reader), tree_(tree) {}

  std::expected<void, std::string> entry(archive_entry* item) {
    const auto parts = zip_entry_parts(entry_name(item));
    if (!parts) return invalid("Invalid file path");
    const auto type = archive_entry_filetype(item);
    if (parts->empty()) {
      // "./" names the staging directory itself; only a directory entry can say that.
      if (type == AE_IFDIR) return {};
      return invalid("Invalid file path");
    }
    if (type == AE_IFDIR) {
      auto real = resolve({}, *parts, true);
      if (!real) return std::unexpected(real.error());
      return tree_.create_directories(*real);
    }
    // For "a/b/c.txt" this leaves "a" and "b"; the empty case has returned above, so end() - 1 is
    // valid.
    Components parent_parts(parts->begin(), parts->end() - 1);
    auto parent = resolve({}, parent_parts, true);
    if (!parent) return std::unexpected(parent.error());
    // A Zip need not list a folder ahead of the files in it, so the parent is made here.
    if (auto made = tree_.create_directories(*parent); !made) return made;
    Components real = *parent;
    real.push_back(parts->back());
    // The last part was appended without going through resolve, so a ".." would climb out of the
    // resolved parent.
    if (real.back() == "..") return invalid("Invalid file path");
    const fs::path path = tree_.path_of(real);

    if (type == AE_IFLNK) {
      const std::string text = link_target(item);
      if (!platform::is_valid_utf8(text)) return invalid("Invalid UTF-8 as symlink target");
      // Resolved only to learn whether the link leads to a directory. A target that does not
      // resolve counts as none, and the link is still made with its text unchanged.
      auto target_real = tree_.resolve(*parent, split_entry_name(text), true);
      const bool directory = target_real && platform::is_directory(tree_.path_of(*target_real));
      if (auto removed = platform::remove_entry(path); !removed) return removed;
      return platform::make_symlink(text, path, directory);
    }
    auto file = write_entry_file(reader_, path, is_executable(item));
    if (!file) {
      if (!file.error().from_reader) return std::unexpected(file.error().text);
      // Matches the start of libarchive's own message; other wording falls through to the general
      // error below.
      if (file.error().text.starts_with("Unsupported ZIP compression method")) {
        return std::unexpected(std::string("unsupported Zip archive: Compression method not supported"));
      }
      return invalid(file.error().text);
    }
    return {};
  }

 private:
  static std::unexpected<std::string> invalid(std::string_view detail) {
    return std::unexpected("invalid Zip archive: " + std::string(detail));
  }

  // Turns the tree's error kinds into archive errors, while an io failure keeps its own detail
  // without the Zip prefix.
  std::expected<Components, std::string> resolve(const Components& start, const Components& rest, bool follow_last) {
    auto real = tree_.resolve(start, rest, follow_last);
    if (real) return std::move(*real);
    switch (real.error().error) {
      case ResolveError::too_deep:
        return invalid("Extraction followed a symlink too deep");
      case ResolveError::escapes:
        return invalid("Invalid file path");
      case ResolveError::io:
        break;
    }
    return std::unexpected(real.error().detail);
  }

  archive* reader_;
  const ContainedTree& tree_;
};

}  // namespace

std::expected<void, std::string> extract_zip(platform::File& file, const ContainedTree& tree,
                                             const std::function<void()>& on_entry) {
  Reader reader(archive_read_new());
  // Only the format the installer accepts here, never "all formats".
  if (!reader || archive_read_support_format_zip(reader.get()) != ARCHIVE_OK) {
    return std::unexpected(std::string("could not set up the archive reader"));
  }
  FileSource source(file);
  if (source.open(reader.get()) != ARCHIVE_OK)
    return std::unexpected("invalid Zip archive: " + reader_error(reader.get()));
  ZipExtractor extractor(reader.get(), tree);
  return place_entries(
      reader.get(), "invalid Zip archive: ", [&extractor](archive_entry* item) { return extractor.entry(item); },
      on_entry);
}

}  // namespace korva::install::extraction

namespace korva::install {

// A failed open or any header status other than OK or EOF, warnings included, gives no value
// rather than a partial sum.
std::optional<std::uint64_t> zip_unpacked_bytes(const std::filesystem::path& archive_path) {
  const platform::ScopedUtf8Conversions utf8_names;
  auto file = platform::open_read(archive_path);
  if (!file) return std::nullopt;
  extraction::Reader reader(archive_read_new());
  // The seekable reader takes sizes from the central directory and seeks past the data.
  if (!reader || archive_read_support_format_zip_seekable(reader.get()) != ARCHIVE_OK) return std::nullopt;
  FileSource source(*file);
  if (source.open(reader.get()) != ARCHIVE_OK) return std::nullopt;
  std::uint64_t total = 0;
  for (;;) {
    archive_entry* item = nullptr;
    const int status = archive_read_next_header(reader.get(), &item);
    if (status == ARCHIVE_EOF) return total;
    if (status != ARCHIVE_OK) return std::nullopt;
    // Entries of 300 and 200 bytes and a folder without a size give 500. Testing for more than 0
    // also keeps a negative size from turning into a huge unsigned one.
    if (archive_entry_size_is_set(item) != 0 && archive_entry_size(item) > 0) {
      total += static_cast<std::uint64_t>(archive_entry_size(item));
    }
  }
}

}  // namespace korva::install
