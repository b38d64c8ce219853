#include "install/extract.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "install/contained_tree.hpp"
#include "install/file_source.hpp"
#include "install/gzip_source.hpp"
#include "platform/file_io.hpp"
#include "platform/locale.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"

namespace korva::install {
namespace fs = std::filesystem;

namespace {

// Zip links may be followed at most four hops while placing later entries.
constexpr int kZipLinkHops = 4;
// Tar gets the usual operating-system limit for chains of links.
constexpr int kTarLinkHops = 40;

struct ArchiveDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ArchiveDeleter>;

std::string reader_error(archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? std::string(text) : std::string("unknown archive error");
}

// libarchive keeps each name in several forms. On Windows the UTF-8 form is missing for a name the
// code page cannot spell (any CJK name under a Western code page), while the wide form is there.
std::optional<std::string> entry_text(const char* utf8, const wchar_t* wide, const char* raw) {
  if (utf8 != nullptr) return std::string(utf8);
  if (wide != nullptr) return platform::path_to_utf8(fs::path(std::wstring(wide)));
  if (raw != nullptr) return std::string(raw);
  return std::nullopt;
}

std::string entry_name(archive_entry* entry) {
  return entry_text(archive_entry_pathname_utf8(entry), archive_entry_pathname_w(entry), archive_entry_pathname(entry))
      .value_or(std::string());
}

std::optional<std::string> hardlink_source(archive_entry* entry) {
  return entry_text(archive_entry_hardlink_utf8(entry), archive_entry_hardlink_w(entry),
                    archive_entry_hardlink(entry));
}

// The owner's execute bit is kept so that the unpacked game can run.
constexpr unsigned kOwnerExecute = 0100;
std::string link_target(archive_entry* entry) {
  return entry_text(archive_entry_symlink_utf8(entry), archive_entry_symlink_w(entry), archive_entry_symlink(entry))
      .value_or(std::string());
}

bool is_executable(archive_entry* entry) { return (archive_entry_perm(entry) & kOwnerExecute) != 0; }

// Of the other permissions, only read-only (no write permission for the owner) is restored, as Windows keeps it.
constexpr unsigned kOwnerWrite = 0200;
bool is_read_only(archive_entry* entry) { return (archive_entry_perm(entry) & kOwnerWrite) == 0; }

// Copies the current entry's data into a fresh file at the path, replacing any non-directory there.
// The error is either the reader's text (second = true) or the OS text.
struct CopyFailure {
  std::string text;
  bool from_reader = false;
};

std::expected<platform::File, CopyFailure> write_entry_file(archive* reader, const fs::path& path, bool executable) {
  if (platform::entry_kind(path) == platform::EntryKind::directory) {
    return std::unexpected(CopyFailure{platform::os_error_text(platform::Failure::is_directory)});
  }
  if (auto removed = platform::remove_entry(path); !removed) return std::unexpected(CopyFailure{removed.error()});
  auto file = platform::create_new_file(path, executable);
  if (!file) return std::unexpected(CopyFailure{file.error()});
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    // Warnings count: a bad CRC comes back as one.
    if (status != ARCHIVE_OK) return std::unexpected(CopyFailure{reader_error(reader), true});
    if (auto written = platform::write_all(*file, std::string_view(static_cast<const char*>(block), size)); !written) {
      return std::unexpected(CopyFailure{written.error()});
    }
  }
  return std::move(*file);
}

std::optional<Reader> open_reader(bool zip) {
  Reader reader(archive_read_new());
  if (!reader) return std::nullopt;
  // Only the two formats the installer accepts, never "all formats".
  if (zip) {
    if (archive_read_support_format_zip(reader.get()) != ARCHIVE_OK) return std::nullopt;
  } else {
    // No filter: the gzip layer is zlib's (GzipSource), which checks what libarchive's would not.
    if (archive_read_support_format_tar(reader.get()) != ARCHIVE_OK) return std::nullopt;
    // Plain tar names are bytes; ours are UTF-8. Said outright, because the thread's UTF-8 locale is
    // not to be had everywhere (the Windows C runtime keeps the ANSI code page).
    if (archive_read_set_format_option(reader.get(), "tar", "hdrcharset", "UTF-8") != ARCHIVE_OK) return std::nullopt;
  }
  return reader;
}

// Zip names must be relative and stay inside by their own ".." parts; drive and UNC prefixes are refused everywhere.
std::optional<Components> zip_entry_parts(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.front() == '/' || name.front() == '\\') return std::nullopt;
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (drive) return std::nullopt;
  Components parts = split_entry_name(name);
  int depth = 0;
  for (const auto& part : parts) {
    depth += part == ".." ? -1 : 1;
    if (depth < 0) return std::nullopt;
  }
  return parts;
}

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
    Components parent_parts(parts->begin(), parts->end() - 1);
    auto parent = resolve({}, parent_parts, true);
    if (!parent) return std::unexpected(parent.error());
    if (auto made = tree_.create_directories(*parent); !made) return made;
    Components real = *parent;
    real.push_back(parts->back());
    if (real.back() == "..") return invalid("Invalid file path");
    const fs::path path = tree_.path_of(real);

    if (type == AE_IFLNK) {
      const std::string text = link_target(item);
      if (!platform::is_valid_utf8(text)) return invalid("Invalid UTF-8 as symlink target");
      auto target_real = tree_.resolve(*parent, split_entry_name(text), true);
      const bool directory = target_real && platform::is_directory(tree_.path_of(*target_real));
      if (auto removed = platform::remove_entry(path); !removed) return removed;
      return platform::make_symlink(text, path, directory);
    }
    auto file = write_entry_file(reader_, path, is_executable(item));
    if (!file) {
      if (!file.error().from_reader) return std::unexpected(file.error().text);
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
      // A link must lead somewhere inside the staging directory, whether or not that exists yet;
      // an absolute target is read from the root, as the system will read it.
      auto target_real =
          text.starts_with('/') ? resolve_absolute(text) : tree_.resolve(*parent, split_entry_name(text), true);
      if (text.empty() || (!target_real && target_real.error().error == ResolveError::escapes)) return outside();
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

  [[nodiscard]] std::expected<Components, ResolveFailure> resolve_absolute(const std::string& target) const {
    const fs::path relative = platform::path_from_utf8(target).lexically_normal().lexically_relative(tree_.base());
    if (relative.empty() || *relative.begin() == "..") return std::unexpected(ResolveFailure{ResolveError::escapes, {}});
    return tree_.resolve({}, split_entry_name(platform::path_to_utf8(relative)), true);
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

template <typename Extractor>
std::expected<void, std::string> run(archive* reader, Extractor& extractor, bool zip,
                                     const std::function<void()>& on_entry) {
  const auto damaged = [zip](std::string text) {
    return std::unexpected(zip ? "invalid Zip archive: " + text : "failed to read tar.gz archive: " + text);
  };
  for (;;) {
    archive_entry* item = nullptr;
    const int status = archive_read_next_header(reader, &item);
    if (status == ARCHIVE_EOF) break;
    // Retries and warnings mean skipped or damaged input: a game with files missing is no game.
    if (status != ARCHIVE_OK) return damaged(reader_error(reader));
    if (auto done = extractor.entry(item); !done) return done;
    if (on_entry) on_entry();
  }
  return {};
}

}  // namespace

std::expected<void, std::string> extract_game_archive(std::string_view format, const fs::path& archive_path,
                                                      const fs::path& staging,
                                                      const std::function<void()>& on_entry) {
  const bool zip = format == "zip";
  // libarchive converts entry names through the thread's locale: UTF-8 names must survive a C locale.
  const platform::ScopedUtf8Conversions utf8_names;
  auto file = platform::open_read(archive_path);
  if (!file) return std::unexpected(file.error());
  if (auto made = platform::create_directories(staging); !made) return made;
  auto tree = ContainedTree::open(staging, zip ? kZipLinkHops : kTarLinkHops);
  if (!tree) return std::unexpected(tree.error());

  auto reader = open_reader(zip);
  if (!reader) return std::unexpected(std::string("could not set up the archive reader"));
  if (zip) {
    FileSource source(*file);
    if (source.open(reader->get()) != ARCHIVE_OK) {
      return std::unexpected("invalid Zip archive: " + reader_error(reader->get()));
    }
    ZipExtractor extractor(reader->get(), *tree);
    return run(reader->get(), extractor, true, on_entry);
  }
  GzipSource gzip(*file);
  if (gzip.open(reader->get()) != ARCHIVE_OK) {
    return std::unexpected("failed to read tar.gz archive: " + reader_error(reader->get()));
  }
  TarExtractor extractor(reader->get(), *tree);
  if (auto done = run(reader->get(), extractor, false, on_entry); !done) return done;
  // The tar ends before the gzip stream does; its last trailer must check out as well.
  if (auto rest = gzip.finish(); !rest) return std::unexpected("failed to read tar.gz archive: " + rest.error());
  return extractor.finish();
}

std::optional<std::uint64_t> zip_unpacked_bytes(const fs::path& archive_path) {
  const platform::ScopedUtf8Conversions utf8_names;
  auto file = platform::open_read(archive_path);
  if (!file) return std::nullopt;
  Reader reader(archive_read_new());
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
    if (archive_entry_size_is_set(item) != 0 && archive_entry_size(item) > 0) {
      total += static_cast<std::uint64_t>(archive_entry_size(item));
    }
  }
}

}  // namespace korva::install
