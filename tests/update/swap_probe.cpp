// A stand-in launcher for the Windows self-update test (scripts/windows-test.sh), installed as
// korva-launcher.exe: it finishes a pending swap at its start as the launcher does and, asked to,
// updates itself through the real updater, then lingers until the new file is beside it so the test
// sees the installer wait. Each step is a line appended to the file KORVA_SWAP_PROBE_LOG names.
//   korva-launcher.exe                                      start, clean up, exit
//   korva-launcher.exe update ENDPOINT KEY_FILE VERSION DIR also update from ENDPOINT (KEY_FILE: the
//                                                           Base64 public key; DIR: download parent)
//   korva-launcher.exe linger SECONDS                       also stay that long
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/private_files.hpp"
#include "platform/utf8.hpp"
#include "update/swap.hpp"
#include "update/updater.hpp"

namespace {

namespace fs = std::filesystem;
using namespace korva;

void log_line(const std::string& line) {
  const auto path = platform::env_var("KORVA_SWAP_PROBE_LOG");
  if (!path || path->empty()) return;
  std::ofstream(platform::path_from_utf8(*path), std::ios::app | std::ios::binary) << line << '\n';
}

std::string flag(const fs::path& path) { return platform::path_exists(path) ? "1" : "0"; }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const auto self = platform::current_executable_path();
  if (!self) return 3;
  const fs::path old_copy = fs::path(*self) += ".old";
  std::error_code error;
  log_line("start size=" + std::to_string(fs::file_size(*self, error)) + " old=" + flag(old_copy));
  update::finish_self_update();
  log_line("cleaned old=" + flag(old_copy));
  if (argc == 3 && std::string(argv[1]) == "linger") {
    // A launcher the player keeps open while something is installed over it.
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[2])));
    log_line("exit");
    return 0;
  }
  if (argc < 2 || std::string(argv[1]) != "update") return 0;
  if (argc != 6) return 2;

  update::UpdaterSettings settings;
  settings.endpoint_template = argv[2];
  settings.public_key = read_text(platform::path_from_utf8(argv[3]));
  settings.current_version = argv[4];
  settings.target = std::string(update::current_target());
  settings.download_parent = platform::path_from_utf8(argv[5]);
  update::Updater updater(settings);
  auto started = updater.download_and_install();
  log_line(started ? "installer started version=" + started->version : "update failed: " + started.error());
  // The launcher goes on running after it started the installer: here until the new file is ready
  // beside it (30 s at most), and a moment longer, which the swap has to wait for.
  const fs::path new_copy = fs::path(*self) += ".new";
  for (int i = 0; started && i < 300 && !platform::path_exists(new_copy); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  log_line("exit new=" + flag(new_copy) + " old=" + flag(old_copy));
  return started ? 0 : 1;
}
