#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <vector>

#include "install/extract_shared.hpp"
#include "install/gzip_source.hpp"
#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"

namespace korva::install::extraction {
namespace fs = std::filesystem;

namespace {

// Tar paths keep their normal parts only: roots, drive prefixes and "." go; any ".." skips the entry.
std::optional<Components> tar_entry_parts(std::string_view name) {
  Components parts = split_entry_name(name);
  if (!parts.empty()) {
    const std::string& first = parts.front();
    const bool drive = first.size() == 2 && first[1] == ':' &&
                       ((first[0] >= 'A' && first[0] <= 'Z') || (first[0] >= 'a' && first[0] <= 'z'));
    if (drive) parts.erase(parts.begin());
  }
  if (parts.empty()) return std::nullopt;
  if (std::ranges::find(parts, std::string("..")) != parts.end()) return std::nullopt;
  return parts;
}

class TarExtractor {
 public:
  TarExtractor(archive* reader, const ContainedTree& tree) : reader_(reader), tree_(tree) {}

  std::expected<void, std::string> entry(archive_entry* item) {
    name_ = entry_name(item);
    const auto parts = tar_entry_parts(name_);
    if (!parts) return {};
    const std::optional<std::string> hardlink = hardlink_source(item);
    const auto type = archive_entry_filetype(item);
    if (!hardlink && type == AE_IFDIR) {
      directories_.push_back({*parts, archive_entry_mtime(item)});
      return {};
    }
    if (!hardlink && type != AE_IFREG && type != AE_IFLNK) return {};  // devices, fifos: not for a game

    Components parent_parts(parts->begin(), parts->end() - 1);
    auto parent = resolve({}, parent_parts, true);
    if (!parent) return std::unexpected(parent.error());
    if (auto made = tree_.create_directories(*parent); !made) return failed(made.error());
    Components real = *parent;
    real.push_back(parts->back());
    const fs::path path = tree_.path_of(real);

    if (hardlink) {
      // A hard link's source is an archive path: absolute or climbing ones lead outside.
      const std::string_view source_name(*hardlink);
      const auto source_parts = tar_entry_parts(source_name);
      if (!source_parts || source_name.front() == '/' || source_name.front() == '\\' ||
          zip_entry_parts(source_name) == std::nullopt) {
        return outside();
      }
      auto source = resolve({}, *source_parts, false);
      if (!source) return std::unexpected(source.error());
      if (auto removed = platform::remove_entry(path); !removed) return failed(removed.error());
      if (auto linked = platform::make_hard_link(tree_.path_of(*source), path); !linked) return failed(linked.error());
      return {};
    }
    if (type == AE_IFLNK) {
      const std::string text = link_target(item);
      // A link must lead somewhere inside the staging directory, whether or not that exists yet. Staging is
      // renamed into place, so an absolute target leads outside the game whatever it names today.
      if (text.empty() || is_absolute_link_target(text)) return outside();
      auto target_real = tree_.resolve(*parent, split_entry_name(text), true);
      if (!target_real && target_real.error().error == ResolveError::escapes) return outside();
      if (!target_real && target_real.error().error == ResolveError::too_deep) {
        return failed(platform::os_error_text(platform::Failure::too_many_links));
      }
      const bool directory = target_real && platform::is_directory(tree_.path_of(*target_real));
      if (auto removed = platform::remove_entry(path); !removed) return failed(removed.error());
      if (auto linked = platform::make_symlink(text, path, directory); !linked) return failed(linked.error());
      return {};
    }
    auto file = write_entry_file(reader_, path, is_executable(item));
    if (!file) return failed(file.error().text);
    static_cast<void>(platform::set_modified_time(*file, archive_entry_mtime(item)));
    if (is_read_only(item)) {
      if (auto marked = platform::make_read_only(*file); !marked) return failed(marked.error());
    }
    return {};
  }

  // Directories come last, deepest first, so their own attributes never hinder writing their contents.
  std::expected<void, std::string> finish() {
    std::ranges::sort(directories_, [](const auto& left, const auto& right) { return left.parts > right.parts; });
    for (const auto& directory : directories_) {
      name_ = join(directory.parts);
      auto real = resolve({}, directory.parts, true);
      if (!real) return std::unexpected(real.error());
      if (auto made = tree_.create_directories(*real); !made) return failed(made.error());
      static_cast<void>(platform::set_modified_time(tree_.path_of(*real), directory.mtime));
    }
    return {};
  }

 private:
  struct Directory {
    Components parts;
    std::int64_t mtime = 0;
  };

  static std::string join(const Components& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : "/") + part;
    return text;
  }

  std::unexpected<std::string> failed(const std::string& cause) const {
    return std::unexpected("failed to unpack `" + name_ + "`: " + cause);
  }

  std::unexpected<std::string> outside() const {
    return failed("trying to unpack outside of destination path: " + platform::display_path(tree_.base()));
  }

  std::expected<Components, std::string> resolve(const Components& start, const Components& rest, bool follow_last) {
    auto real = tree_.resolve(start, rest, follow_last);
    if (real) return std::move(*real);
    switch (real.error().error) {
      case ResolveError::escapes:
        return outside();
      case ResolveError::too_deep:
        return failed(platform::os_error_text(platform::Failure::too_many_links));
      case ResolveError::io:
        break;
    }
    return failed(real.error().detail);
  }

  archive* reader_;
  const ContainedTree& tree_;
  std::string name_;
  std::vector<Directory> directories_;
};

}  // namespace

std::expected<void, std::string> extract_tar_gz(platform::File& file, const ContainedTree& tree,
                                                const std::function<void()>& on_entry) {
  Reader reader(archive_read_new());
  // Only the format the installer accepts here, never "all formats". No filter: the gzip layer is
  // zlib's (GzipSource), which checks what libarchive's would not. Plain tar names are bytes; ours
  // are UTF-8. Said outright, because the thread's UTF-8 locale is not to be had everywhere (the
  // Windows C runtime keeps the ANSI code page).
  if (!reader || archive_read_support_format_tar(reader.get()) != ARCHIVE_OK ||
      archive_read_set_format_option(reader.get(), "tar", "hdrcharset", "UTF-8") != ARCHIVE_OK) {
    return std::unexpected(std::string("could not set up the archive reader"));
  }
  GzipSource gzip(file);
  if (gzip.open(reader.get()) != ARCHIVE_OK) {
    return std::unexpected("failed to read tar.gz archive: " + reader_error(reader.get()));
  }
  TarExtractor extractor(reader.get(), tree);
  if (auto done = place_entries(
          reader.get(), "failed to read tar.gz archive: ",
          [&extractor](archive_entry* item) { return extractor.entry(item); }, on_entry);
      !done) {
    return done;
  }
  // The tar ends before the gzip stream does; its last trailer must check out as well.
  if (auto rest = gzip.finish(); !rest) return std::unexpected("failed to read tar.gz archive: " + rest.error());
  return extractor.finish();
}

}  // namespace korva::install::extraction
