#include "install/installer.hpp"

#include <atomic>
#include <optional>
#include <utility>

#include "game/location.hpp"
#include "install/contained_tree.hpp"
#include "install/control.hpp"
#include "install/digest.hpp"
#include "install/extract.hpp"
#include "install/game_files.hpp"
#include "install/partial_download.hpp"
#include "install/swap.hpp"
#include "logs/launcher_log.hpp"
#include "platform/file_io.hpp"
#include "platform/file_lock.hpp"
#include "platform/files.hpp"
#include "platform/utf8.hpp"
#include "util/text.hpp"

namespace korva::install {
namespace fs = std::filesystem;
using util::ErrorCode;
using util::Failure;

namespace {

constexpr std::string_view kMarkerName = kVersionMarkerName;
// A real marker holds a version string; anything longer is not one.
constexpr std::size_t kMarkerMaxBytes = 64 * 1024;
// The usual operating-system limit for a chain of links.
constexpr int kExecutableLinkHops = 40;

bool marker_matches(const fs::path& marker, std::string_view version) {
  auto text = platform::read_small_file(marker, kMarkerMaxBytes);
  if (!text || !platform::is_valid_utf8(*text)) return false;
  return util::trim(*text) == version;
}

// The staged executable must be a regular file, or a link that leads to one inside the staged tree.
bool is_runnable_file(const fs::path& staging) {
  const fs::path executable = staging / game::kGameExecutableName;
  switch (platform::entry_kind(executable)) {
    case platform::EntryKind::regular:
      return true;
    case platform::EntryKind::symlink:
      break;
    default:
      return false;
  }
  auto tree = ContainedTree::open(staging, kExecutableLinkHops);
  if (!tree) return false;
  auto real = tree->resolve({}, {std::string(game::kGameExecutableName)}, true);
  return real && platform::entry_kind(tree->path_of(*real)) == platform::EntryKind::regular;
}

// Refuses early when the volume holding the path cannot take the bytes; a volume whose free space
// cannot be read is left to the writes themselves, which fail with the system's text.
std::expected<void, Failure> check_room(const InstallOptions& options, const fs::path& where, std::uint64_t needed,
                                        std::string_view version) {
  if (!options.free_space) return {};
  auto free = options.free_space(where);
  if (!free || *free >= needed) return {};
  return std::unexpected(Failure(ErrorCode::no_space, disk_space_refusal(version, needed, *free)));
}

// The closing snapshot goes out however the install ends.
class FinishProgress {
 public:
  explicit FinishProgress(ProgressReporter& progress) : progress_(&progress) {}
  FinishProgress(const FinishProgress&) = delete;
  FinishProgress& operator=(const FinishProgress&) = delete;
  ~FinishProgress() {
    try {
      progress_->finish();
    } catch (...) {
      // A listener that fails must not turn the install's own outcome into another.
    }
  }

 private:
  ProgressReporter* progress_;
};

std::atomic<std::uint64_t> next_install_number{1};

// One install as its steps see it: what to fetch and every place it touches.
struct InstallPlan {
  const ReleaseManifest& manifest;
  const InstallOptions& options;
  ReleaseArtifact artifact;
  std::string format;
  fs::path data_dir;
  fs::path game_dir;
  fs::path executable;
  fs::path marker;
  std::string executable_text;

  [[nodiscard]] InstalledGame installed() const { return {manifest.game_version, executable_text}; }
  [[nodiscard]] fs::path patch_dir() const {
    return data_dir / "patches" / platform::path_from_utf8(manifest.game_version);
  }
  [[nodiscard]] fs::path archive() const {
    return patch_dir() / (format == "zip" ? "korva-game.zip" : "korva-game.tar.gz");
  }
  [[nodiscard]] fs::path staging() const { return data_dir / "game-staging"; }
  // Names the artifact a complete archive in the patch folder came from, so a later attempt can use
  // it again (its digest checked first) instead of downloading it anew.
  [[nodiscard]] fs::path archive_record() const {
    fs::path record = archive();
    record += ".download.json";
    return record;
  }
};

// The record's text for this artifact and size.
std::string archive_record_text(const ReleaseArtifact& artifact, std::uint64_t bytes) {
  return nlohmann::ordered_json{{"url", artifact.url}, {"sha256", artifact.sha256}, {"bytes", bytes}}.dump();
}

// True when the patch folder holds this artifact's complete archive, as its record says.
bool archive_downloaded(const InstallPlan& plan) {
  auto file = platform::open_read(plan.archive());
  if (!file) return false;
  auto size = platform::seek(*file, 0, platform::SeekFrom::end);
  if (!size || *size == 0) return false;
  auto text = platform::read_small_file(plan.archive_record(), 4096);
  if (!text) return false;
  const auto record = nlohmann::json::parse(*text, nullptr, false);
  return record.is_object() && record.value("url", "") == plan.artifact.url &&
         digests_match(record.value("sha256", ""), plan.artifact.sha256) &&
         record.value("bytes", std::uint64_t{0}) == *size;
}

std::expected<InstallPlan, std::string> plan_install(const app::AppHandle& app, const ReleaseManifest& manifest,
                                                     const InstallOptions& options) {
  auto artifact = select_game_artifact(manifest);
  if (!artifact) return std::unexpected(artifact.error());
  std::string format = archive_format_of(*artifact);
  logs::append_launcher_log(
      app, "selected game artifact platform=" + artifact->platform + " format=" + format + " url=" + artifact->url);

  auto data_dir = app.launcher_data_dir();
  if (!data_dir) return std::unexpected(std::string("unknown path"));
  auto game_dir = game::resolve_game_dir(app);
  if (!game_dir) return std::unexpected(game_dir.error());
  const fs::path executable = *game_dir / game::kGameExecutableName;
  return InstallPlan{manifest,
                     options,
                     std::move(*artifact),
                     std::move(format),
                     *data_dir,
                     *game_dir,
                     executable,
                     *game_dir / kMarkerName,
                     platform::display_path(executable)};
}

bool already_installed(const app::AppHandle& app, const InstallPlan& plan) {
  if (!platform::path_exists(plan.executable) || !marker_matches(plan.marker, plan.manifest.game_version)) {
    return false;
  }
  logs::append_launcher_log(
      app, "game already installed version=" + plan.manifest.game_version + " executable=" + plan.executable_text);
  return true;
}

// Into the version's patch folder, through the artifact's partial download (continued where an
// earlier attempt stopped), checking the room first wherever a size is known.
std::expected<void, Failure> download_archive(const app::AppHandle& app, const InstallPlan& plan,
                                              ProgressReporter& progress) {
  const std::string& version = plan.manifest.game_version;
  if (auto usable = check_version_directory_name(version); !usable) return usable;
  const fs::path patch_dir = plan.patch_dir();
  const fs::path archive = plan.archive();
  if (auto made = platform::create_directories(patch_dir); !made) return made;

  logs::append_launcher_log(app, "downloading game archive to " + platform::display_path(archive));
  const std::optional<std::uint64_t> archive_bytes = plan.artifact.size;
  // A complete archive of this artifact (a kill after its last byte) is used again once its digest
  // holds: the verify step checks it before anything is unpacked.
  if (archive_downloaded(plan)) {
    logs::append_launcher_log(app, "game archive already downloaded; checking it again");
    progress.phase(InstallPhase::downloading, archive_bytes);
    return {};
  }
  static_cast<void>(platform::remove_entry(plan.archive_record()));
  {
    // Any other archive of this version is not reused.
    auto file = platform::open_write_truncate(archive);
    if (!file) return std::unexpected(file.error());
  }
  PartialDownload partial(plan.data_dir, plan.artifact);
  // Partial downloads of releases no longer offered are only in the way.
  if (const auto removed = partial.discard_others(); removed.files > 0) {
    logs::append_launcher_log(app, "removed " + std::to_string(removed.files) +
                                       " files of other releases' partial downloads (" + std::to_string(removed.bytes) +
                                       " bytes)");
  }
  progress.phase(InstallPhase::downloading, archive_bytes);
  // A size the manifest names is checked before any request (chunks announce only themselves);
  // one piece is checked again against what its server announces, before the first byte lands.
  if (archive_bytes) {
    const std::uint64_t held = std::min(partial.bytes(), *archive_bytes);
    if (auto room = check_room(plan.options, patch_dir, *archive_bytes - held, version); !room) return room;
  }
  FetchHooks hooks;
  hooks.progress = &progress;
  hooks.before_writing = [&](std::uint64_t announced) -> std::expected<void, Failure> {
    return check_room(plan.options, patch_dir, announced, version);
  };
  hooks.log = [&app](const std::string& line) { logs::append_launcher_log(app, line); };
  // Without a declared size, a server may send no more than the setting allows or the volume holds.
  hooks.ceiling = plan.options.max_archive_bytes;
  if (plan.options.free_space) {
    if (auto free = plan.options.free_space(patch_dir)) hooks.ceiling = std::min(hooks.ceiling, *free);
  }
  auto fetched = partial.fetch(plan.options.http, plan.options.retry, hooks);
  if (!fetched) {
    const ErrorCode code = fetched.error().code;
    if (code == ErrorCode::paused || code == ErrorCode::canceled) {
      logs::append_launcher_log(app, "game archive download " +
                                         std::string(code == ErrorCode::paused ? "paused" : "canceled") +
                                         " version=" + version);
    }
    return fetched;
  }
  // The record goes first: killed between the two, the complete partial is still found next time.
  if (auto recorded =
          platform::replace_file_atomically(plan.archive_record(), archive_record_text(plan.artifact, partial.bytes()));
      !recorded) {
    return std::unexpected(recorded.error());
  }
  // The whole archive takes the archive's name; the final digest check reads it there.
  if (auto taken = partial.take_as(archive); !taken) {
    static_cast<void>(platform::remove_entry(plan.archive_record()));
    return std::unexpected(taken.error());
  }
  return {};
}

std::expected<void, Failure> verify_archive(const app::AppHandle& app, const InstallPlan& plan,
                                            ProgressReporter& progress) {
  logs::append_launcher_log(app, "download complete; verifying checksum");
  progress.phase(InstallPhase::verifying, progress.current().bytes_done);
  if (auto verified = verify_file_sha256(plan.archive(), plan.artifact.sha256,
                                         [&progress](std::uint64_t block) { progress.add_bytes(block); });
      !verified) {
    // Not the release's bytes: never offered again as a finished download.
    static_cast<void>(platform::remove_entry(plan.archive_record()));
    return verified;
  }
  logs::append_launcher_log(app, "checksum verified");
  return {};
}

// Into a fresh staging folder beside the game.
std::expected<void, Failure> unpack_into_staging(const app::AppHandle& app, const InstallPlan& plan,
                                                 ProgressReporter& progress) {
  const fs::path staging = plan.staging();
  if (auto cleared = platform::remove_all(staging); !cleared) return cleared;
  if (auto made = platform::create_directories(staging); !made) return made;
  if (plan.format == "tar.gz") {
    logs::append_launcher_log(app, "extracting tar.gz game archive");
  } else if (plan.format == "zip") {
    logs::append_launcher_log(app, "extracting zip game archive");
  } else {
    return std::unexpected("Unsupported game archive format: " + plan.format);
  }
  // The unpacked size is known only for zip, from its central directory; the archive is already on disk.
  if (plan.format == "zip") {
    if (auto unpacked = zip_unpacked_bytes(plan.archive())) {
      if (auto room = check_room(plan.options, staging, *unpacked, plan.manifest.game_version); !room) return room;
    }
  }
  progress.phase(InstallPhase::extracting);
  return extract_game_archive(plan.format, plan.archive(), staging, [&progress] { progress.add_entry(); });
}

// Swaps the staged game in, once it holds a runnable executable, and marks its version.
std::expected<void, Failure> put_in_place(const app::AppHandle& app, const InstallPlan& plan,
                                          ProgressReporter& progress) {
  // An archive without the executable at its top level must not cost the player the installed game.
  const std::string missing = "Patched game executable was not found at " + plan.executable_text;
  if (!is_runnable_file(plan.staging())) {
    logs::append_launcher_log(app, "install_game_update failed: " + missing);
    return std::unexpected(missing);
  }
  // Hashed while still staged, so the old game stays playable meanwhile; the record lets a later check find damage.
  auto files = hash_game_tree(plan.staging());
  if (!files) return std::unexpected(files.error());
  progress.phase(InstallPhase::swapping);
  if (auto swapped = swap_into_place(app, plan.staging(), plan.game_dir); !swapped) return swapped;
  if (!platform::path_exists(plan.executable)) {
    logs::append_launcher_log(app, "install_game_update failed: " + missing);
    return std::unexpected(missing);
  }
  // Before the marker: a marked game always has its record.
  if (auto recorded = write_file_record(plan.game_dir, plan.manifest.game_version, *files); !recorded) return recorded;
  // The archive may carry its own marker, even as a link: it is replaced, never written through.
  if (auto written = platform::replace_file(plan.marker, plan.manifest.game_version); !written) return written;
  logs::append_launcher_log(
      app, "game install complete version=" + plan.manifest.game_version + " executable=" + plan.executable_text);
  return {};
}

std::expected<InstalledGame, Failure> install_locked(const app::AppHandle& app, const ReleaseManifest& manifest,
                                                     const InstallOptions& options, ProgressReporter& progress) {
  logs::append_launcher_log(app, "acquired game installer lock");
  const ControlledInstall controlled;
  auto plan = plan_install(app, manifest, options);
  if (!plan) return std::unexpected(plan.error());
  restore_previous_game(app, plan->game_dir);
  if (already_installed(app, *plan)) return plan->installed();

  for (auto step : {download_archive, verify_archive, unpack_into_staging, put_in_place}) {
    if (auto done = step(app, *plan, progress); !done) return std::unexpected(done.error());
  }
  return plan->installed();
}

}  // namespace

nlohmann::ordered_json to_json(const InstalledGame& game) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["version"] = game.version;
  value["executable"] = game.executable;
  return value;
}

InstallerLock& installer_lock() {
  // Created once and never destroyed, so a late worker can never meet a dead lock.
  static auto* lock = new InstallerLock();
  return *lock;
}

std::expected<void, std::string> check_version_directory_name(std::string_view version) {
  const auto refuse = [version](std::string_view why) {
    return std::unexpected("Game version \"" + std::string(version) +
                           "\" cannot be used as a directory name: " + std::string(why));
  };
  if (version.empty()) return refuse("it is empty");
  if (version == "." || version == "..") return refuse("it names a relative directory");
  for (const char c : version) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') return refuse("it contains a path separator");
    if (c == ':') return refuse("it contains a drive separator");
    if (byte < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') {
      return refuse("it contains a character that file names cannot hold");
    }
  }
  return {};
}

std::string disk_space_refusal(std::string_view version, std::uint64_t needed, std::uint64_t free) {
  std::string needed_text = human_bytes(needed);
  std::string free_text = human_bytes(free);
  // Rounded alike, the two would not show why; exact counts do.
  if (needed_text == free_text) {
    needed_text = std::to_string(needed) + " bytes";
    free_text = std::to_string(free) + " bytes";
  }
  return "Not enough disk space for Korva " + std::string(version) + ": " + needed_text + " needed, " + free_text +
         " free";
}

std::expected<InstalledGame, Failure> install_game(const app::AppHandle& app, ReleaseManifest manifest,
                                                   const InstallOptions& options) {
  ProgressReporter progress(options.progress, next_install_number.fetch_add(1), manifest.game_version,
                            options.progress_interval);
  const FinishProgress finish(progress);
  logs::append_launcher_log(app, "waiting for game installer lock");
  return installer_lock().run(
      [&]() -> std::expected<InstalledGame, Failure> {
        // Another launcher process installing into the same data folder is waited for just the same.
        std::optional<platform::ExclusiveFileLock> across_processes;
        if (auto data_dir = app.launcher_data_dir()) {
          if (auto made = platform::create_directories(*data_dir); !made) return std::unexpected(made.error());
          const fs::path lock_path = installer_lock_path(*data_dir);
          auto free_now = platform::ExclusiveFileLock::try_acquire(lock_path);
          if (!free_now) return std::unexpected(free_now.error());
          if (*free_now) {
            across_processes.emplace(std::move(**free_now));
          } else {
            progress.phase(InstallPhase::waiting);
            auto held = platform::ExclusiveFileLock::acquire(lock_path);
            if (!held) return std::unexpected(held.error());
            across_processes.emplace(std::move(*held));
          }
        }
        return install_locked(app, manifest, options, progress);
      },
      [&progress] { progress.phase(InstallPhase::waiting); });
}

}  // namespace korva::install
