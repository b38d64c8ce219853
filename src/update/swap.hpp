#pragma once
// How an update installer replaces the running launcher: what it is started with, and the clean-up
// the new launcher does when it starts.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korva::update {

// The Windows installer's update run: silent, the process to wait for, and the executable to
// replace, last, because the installer reads the rest of its command line as that path.
std::vector<std::string> windows_installer_arguments(std::string_view launcher, std::uint32_t launcher_pid);

// Removes NAME.old beside each NAME in folder: the replaced files an update keeps until the new
// launcher has started. A backup still in use stays for the next start. Answers how many went.
std::size_t remove_replaced_files(const std::filesystem::path& folder);

// On Windows, once this executable was swapped (its NAME.old is there), remove_replaced_files for its
// folder; the launcher calls it as it starts. Elsewhere the installer leaves no backups: nothing.
void finish_self_update();

}  // namespace korva::update
