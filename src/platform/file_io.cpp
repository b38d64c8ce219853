#include "platform/file_io.hpp"

#include "platform/os_error.hpp"

namespace korva::platform {

std::expected<std::string, std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto file = open_read(path);
  if (!file) return std::unexpected(file.error());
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

}  // namespace korva::platform
