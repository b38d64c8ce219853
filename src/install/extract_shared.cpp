#include "install/extract_shared.hpp"

#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"

namespace korva::install::extraction {
namespace fs = std::filesystem;

namespace {

// libarchive keeps each name in several forms. On Windows the UTF-8 form is missing for a name the
// code page cannot spell (any CJK name under a Western code page), while the wide form is there.
std::optional<std::string> entry_text(const char* utf8, const wchar_t* wide, const char* raw) {
  if (utf8 != nullptr) return std::string(utf8);
  if (wide != nullptr) return platform::path_to_utf8(fs::path(std::wstring(wide)));
  if (raw != nullptr) return std::string(raw);
  return std::nullopt;
}

// The owner's execute bit is kept so that the unpacked game can run.
constexpr unsigned kOwnerExecute = 0100;
// Of the other permissions, only read-only (no write permission for the owner) is restored, as Windows keeps it.
constexpr unsigned kOwnerWrite = 0200;

}  // namespace

std::string reader_error(archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? std::string(text) : std::string("unknown archive error");
}

std::string entry_name(archive_entry* entry) {
  return entry_text(archive_entry_pathname_utf8(entry), archive_entry_pathname_w(entry), archive_entry_pathname(entry))
      .value_or(std::string());
}

std::optional<std::string> hardlink_source(archive_entry* entry) {
  return entry_text(archive_entry_hardlink_utf8(entry), archive_entry_hardlink_w(entry), archive_entry_hardlink(entry));
}

std::string link_target(archive_entry* entry) {
  return entry_text(archive_entry_symlink_utf8(entry), archive_entry_symlink_w(entry), archive_entry_symlink(entry))
      .value_or(std::string());
}

bool is_executable(archive_entry* entry) { return (archive_entry_perm(entry) & kOwnerExecute) != 0; }

bool is_read_only(archive_entry* entry) { return (archive_entry_perm(entry) & kOwnerWrite) == 0; }

std::optional<Components> zip_entry_parts(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.front() == '/' || name.front() == '\\') return std::nullopt;
  const bool drive =
      name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (drive) return std::nullopt;
  Components parts = split_entry_name(name);
  int depth = 0;
  for (const auto& part : parts) {
    depth += part == ".." ? -1 : 1;
    if (depth < 0) return std::nullopt;
  }
  return parts;
}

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

std::expected<void, std::string> place_entries(
    archive* reader, std::string_view damaged_prefix,
    const std::function<std::expected<void, std::string>(archive_entry*)>& place,
    const std::function<void()>& on_entry) {
  for (;;) {
    archive_entry* item = nullptr;
    const int status = archive_read_next_header(reader, &item);
    if (status == ARCHIVE_EOF) break;
    // Retries and warnings mean skipped or damaged input: a game with files missing is no game.
    if (status != ARCHIVE_OK) return std::unexpected(std::string(damaged_prefix) + reader_error(reader));
    if (auto done = place(item); !done) return done;
    if (on_entry) on_entry();
  }
  return {};
}

}  // namespace korva::install::extraction
