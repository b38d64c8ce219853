#include "platform/file_io.hpp"

#include "platform/os_error.hpp"
#include "platform/private_files.hpp"

namespace korva::platform {

std::expected<std::string, std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto file = open_read(path);
  if (!file) return std::unexpected(file.error());
  // A file already too long is refused before a byte of it is read (what cannot seek is read as before).
  if (auto size = seek(*file, 0, SeekFrom::end)) {
    if (*size > max_bytes) return std::unexpected(os_error_text(Failure::too_large));
    if (auto back = seek(*file, 0, SeekFrom::start); !back) return std::unexpected(back.error());
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    auto count = read_some(*file, buffer);
    if (!count) return std::unexpected(count.error());
    if (*count == 0) return text;
    if (text.size() + *count > max_bytes) return std::unexpected(os_error_text(Failure::too_large));
    text.append(buffer, *count);
  }
}

std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path fresh = path;
  fresh += ".new";
  // A file left by an earlier write that was cut short is stale by definition.
  if (auto removed = remove_entry(fresh); !removed) return removed;
  auto written = [&]() -> std::expected<void, std::string> {
    auto file = create_new_file(fresh, false);
    if (!file) return std::unexpected(file.error());
    if (auto all = write_all(*file, bytes); !all) return all;
    if (auto synced = sync_and_close(*file); !synced) return synced;
    return rename_path(fresh, path);
  }();
  if (!written) (void)remove_entry(fresh);
  return written;
}

}  // namespace korva::platform
