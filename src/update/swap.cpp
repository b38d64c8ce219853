#include "update/swap.hpp"

#include <system_error>

#include "platform/files.hpp"
#include "platform/private_files.hpp"

namespace korva::update {

namespace fs = std::filesystem;

std::vector<std::string> windows_installer_arguments(std::string_view launcher, std::uint32_t launcher_pid) {
  return {"/S", "/UPDATE=" + std::to_string(launcher_pid), "/TARGET=" + std::string(launcher)};
}

std::size_t remove_replaced_files(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> backups;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& backup = it->path();
    // Only the backup of a file that is there again: anything else named .old is not ours.
    if (backup.extension() != ".old" || !it->is_regular_file(error)) continue;
    const fs::path replaced = fs::path(backup).replace_extension();
    if (platform::path_exists(replaced) && !platform::is_directory(replaced)) backups.push_back(backup);
  }
  std::size_t removed = 0;
  for (const auto& backup : backups) {
    if (platform::remove_all(backup)) ++removed;
  }
  return removed;
}

void finish_self_update() {
#ifdef _WIN32
  // Only after this launcher was swapped: a folder shared with other programs is otherwise left alone.
  auto self = platform::current_executable_path();
  if (self && platform::path_exists(fs::path(*self) += ".old")) (void)remove_replaced_files(self->parent_path());
#endif
}

}  // namespace korva::update
