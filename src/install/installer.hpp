#pragma once
// The install pipeline behind install_game_update and the process-wide lock that serialises it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "http/client.hpp"
#include "install/partial_download.hpp"
#include "install/manifest.hpp"
#include "install/progress.hpp"
#include "platform/disk_space.hpp"
#include "util/failure.hpp"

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
  // on_wait runs first when another install holds the lock, before this one starts waiting for it.
  template <typename Body, typename OnWait>
  std::expected<InstalledGame, util::Failure> run(Body&& body, OnWait&& on_wait) {
    std::unique_lock held(mutex_, std::try_to_lock);
    if (!held.owns_lock()) {
      on_wait();
      held.lock();
    }
    if (broken_) return std::unexpected(std::string("Game installer lock was poisoned."));
    try {
      return body();
    } catch (...) {
      broken_ = true;
      throw;
    }
  }

  template <typename Body>
  std::expected<InstalledGame, util::Failure> run(Body&& body) {
    return run(std::forward<Body>(body), [] {});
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

using FreeSpaceProbe = std::function<std::expected<std::uint64_t, std::string>(const std::filesystem::path&)>;

struct InstallOptions {
  // A game download slower than 1 KiB/s over 30 s counts as stalled and is tried again.
  http::Options http = [] {
    http::Options options;
    options.min_bytes_per_second = 1024;
    return options;
  }();
  // Hears this install's progress snapshots, on the install's own thread; none by default.
  ProgressListener progress;
  // The shortest time between two snapshots of one phase (phase changes are always sent).
  std::chrono::milliseconds progress_interval{250};
  // Free bytes of the volume holding a path; the platform's answer unless a test fakes one.
  FreeSpaceProbe free_space = platform::free_disk_bytes;
  // How transient download failures are tried again.
  RetryPolicy retry;
  // The most a game archive whose size the manifest does not name may take (the free space, when
  // smaller, bounds it too).
  std::uint64_t max_archive_bytes = std::uint64_t{256} << 30U;
};

// "Not enough disk space for Korva 1.2.0: 1.4 GB needed, 312 MB free"
std::string disk_space_refusal(std::string_view version, std::uint64_t needed, std::uint64_t free);

// Makes sure exactly the manifest's game version is installed and answers where its executable is.
// A stop on request fails with code paused or canceled, bytes that are not the release's with
// checksum_mismatch, a volume without room with no_space.
std::expected<InstalledGame, util::Failure> install_game(const app::AppHandle& app, ReleaseManifest manifest,
                                                         const InstallOptions& options = {});

// The check that gameVersion is usable as one directory name; the error explains why not.
std::expected<void, std::string> check_version_directory_name(std::string_view version);

}  // namespace korva::install
