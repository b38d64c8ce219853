#pragma once
// The install pipeline behind install_game_update and the process-wide lock that serialises it.
#include <expected>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/app.hpp"
#include "http/client.hpp"
#include "install/manifest.hpp"

namespace korva::install {

struct InstalledGame {
  std::string version;
  std::string executable;  // display text of the game directory joined with "Korva.exe"
};

// {"version": ..., "executable": ...} in that order.
nlohmann::ordered_json to_json(const InstalledGame& game);

// One lock for the whole process; a holder that ends by an internal fault breaks it for good.
class InstallerLock {
 public:
  // Runs the body while holding the lock; a broken lock answers "Game installer lock was poisoned.".
  template <typename Body>
  std::expected<InstalledGame, std::string> run(Body&& body) {
    std::unique_lock held(mutex_);
    if (broken_) return std::unexpected(std::string("Game installer lock was poisoned."));
    try {
      return body();
    } catch (...) {
      broken_ = true;
      throw;
    }
  }

  [[nodiscard]] bool is_broken() {
    std::lock_guard held(mutex_);
    return broken_;
  }

 private:
  std::mutex mutex_;
  bool broken_ = false;
};

InstallerLock& installer_lock();

struct InstallOptions {
  http::Options http;
};

// Makes sure exactly the manifest's game version is installed and answers where its executable is.
std::expected<InstalledGame, std::string> install_game(const bridge::AppHandle& app, ReleaseManifest manifest,
                                                       const InstallOptions& options = {});

// The check that gameVersion is usable as one directory name; the error explains why not.
std::expected<void, std::string> check_version_directory_name(std::string_view version);

}  // namespace korva::install
