/*
 * Lists and hashes the regular files of a game directory, stores the result as a JSON record, and
 * later compares the directory with that record. Hashing a tree and verifying it share the same
 * listing, path check and block reader, so both see the same set of files under the same names.
 * Record paths are checked before a file is opened through them. Missing, changed and extra files
 * are results in the report, while a failed read or walk ends the operation with an error text.
 */
#include "install/game_files.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "game/location.hpp"
#include "install/digest.hpp"
#include "logs/launcher_log.hpp"
#include "platform/file_io.hpp"
#include "platform/utf8.hpp"

namespace korva::install {
namespace fs = std::filesystem;

namespace {

// A record of a very large game (tens of thousands of files, some 150 bytes each) is far below this;
// anything bigger is not ours and is refused before it is read.
constexpr std::size_t kRecordMaxBytes = std::size_t{8} << 20U;

std::string walk_error_text(const fs::path& where, const std::error_code& error) {
  return platform::display_path(where) + ": " + error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// "a/b/c" whatever the platform's separator.
std::string record_path_of(const fs::path& relative) {
  std::string text;
  for (const auto& part : relative) {
    if (!text.empty()) text.push_back('/');
    text += platform::path_to_utf8(part);
  }
  return text;
}

// Only the installer's own files at the top level are left out; a file of that name deeper down is the game's.
bool is_installer_file(const std::string& path) {
  return path == kVersionMarkerName || path == kFileRecordName || path == std::string(kFileRecordName) + ".new";
}

// A record path must stay inside the game directory: relative, no empty, "." or ".." component.
std::expected<fs::path, std::string> contained_path(const fs::path& root, const std::string& path) {
  fs::path joined = root;
  std::size_t start = 0;
  // The "<=" gives an empty part its turn: "" is refused at once, and "a/" is refused in a second
  // round with start at 2. For "a/b" start ends at 4, past the size of 3, and the loop stops.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    // A backslash or colon can act as a separator or drive mark on Windows, so both are refused on
    // every platform.
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos ||
        part.find(':') != std::string::npos) {
      return std::unexpected("The record of installed files names an invalid path: " + path);
    }
    joined /= platform::path_from_utf8(part);
    start = end + 1;
  }
  return joined;
}

// What stands at a record path, looking at every folder on the way: a link or anything but a folder
// above it counts as `other`, so nothing outside the game folder is ever opened through one.
platform::EntryKind kind_within(const fs::path& root, const std::string& path) {
  // For "data/maps/a.pak" this looks at "data", then "data/maps", then the file. If "data" is
  // missing the answer is missing; if it is a link the answer is other, and the caller reports the
  // file as changed. The path must have passed contained_path, since ".." is not refused here.
  fs::path at = root;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    at /= platform::path_from_utf8(path.substr(start, end - start));
    const auto kind = platform::entry_kind(at);
    // The last component's kind is returned as it is; the folder rules below apply only to those
    // above it.
    if (end == path.size()) return kind;
    if (kind == platform::EntryKind::missing) return kind;
    if (kind != platform::EntryKind::directory) return platform::EntryKind::other;
    start = end + 1;
  }
}

// The size is counted from the bytes read, so it belongs to the same content as the digest.
struct HashedFile {
  std::uint64_t size = 0;
  std::string sha256;
};

std::expected<HashedFile, std::string> hash_file(const fs::path& path,
                                                 const std::function<void(std::uint64_t)>& on_block) {
  auto file = platform::open_read(path);
  if (!file) return std::unexpected(file.error());
  Sha256 hash;
  HashedFile hashed;
  // One block of 1 MiB is reused for the whole file, so memory use does not grow with the file's
  // size.
  std::vector<char> block(std::size_t{1} << 20U);
  for (;;) {
    auto count = platform::read_some(*file, block);
    if (!count) return std::unexpected(count.error());
    if (*count == 0) break;
    hash.update(std::string_view(block.data(), *count));
    hashed.size += *count;
    if (on_block) on_block(*count);
  }
  hashed.sha256 = hash.finish_hex();
  return hashed;
}

// Relative record paths of every regular file below the root, links not followed, sorted.
std::expected<std::vector<std::string>, std::string> regular_files_below(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code error;
  // With no options set, links to directories are not entered, and a folder that may not be read
  // is an error instead of being skipped.
  fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
  if (error) return std::unexpected(walk_error_text(root, error));
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) return std::unexpected(walk_error_text(root, error));
    // symlink_status looks at the entry itself, so a link to a regular file is left out.
    const auto status = walk->symlink_status(error);
    if (error) return std::unexpected(walk_error_text(walk->path(), error));
    if (!fs::is_regular_file(status)) continue;
    std::string path = record_path_of(walk->path().lexically_relative(root));
    if (!is_installer_file(path)) found.push_back(std::move(path));
  }
  // A failed increment moves the iterator to the end, which leaves the loop before the check
  // inside it runs. Without this test a half-walked tree would pass as complete.
  if (error) return std::unexpected(walk_error_text(root, error));
  // The walk's order is unspecified; sorting gives the same tree the same list each time.
  std::sort(found.begin(), found.end());
  return found;
}

std::expected<std::vector<RecordedFile>, std::string> parse_record(std::string_view text) {
  // With exceptions turned off, broken JSON yields a discarded value, which fails the is_object
  // test below.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  const auto damaged = [] { return std::unexpected(std::string("The record of installed files is damaged")); };
  if (!parsed.is_object() || !parsed.contains("files") || !parsed["files"].is_array()) return damaged();
  std::vector<RecordedFile> files;
  // One bad entry rejects the whole record; a size of -1 or 1.5 is not an unsigned number and
  // counts as bad. An empty list is still a usable record. What the paths contain is checked
  // later, by contained_path.
  for (const auto& entry : parsed["files"]) {
    if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string() || !entry.contains("size") ||
        !entry["size"].is_number_unsigned() || !entry.contains("sha256") || !entry["sha256"].is_string()) {
      return damaged();
    }
    files.push_back(
        {entry["path"].get<std::string>(), entry["size"].get<std::uint64_t>(), entry["sha256"].get<std::string>()});
  }
  return files;
}

// Sends a snapshot when the interval has passed since the last one, and the last one always.
class VerifyReporter {
 public:
  VerifyReporter(const VerifyListener& listener, std::chrono::milliseconds interval)
      : listener_(&listener), interval_(interval) {}
  // Updated directly by verify_game_files, which then calls tick to offer it to the listener.
  VerifyProgress state;
  void tick() {
    if (!*listener_) return;
    const auto now = std::chrono::steady_clock::now();
    // With an interval of 250 ms, ticks at 0, 100 and 260 ms send at 0 and 260. sent_ lets the
    // first tick through without comparing it with a time that was never set.
    if (sent_ && now - last_ < interval_) return;
    sent_ = true;
    last_ = now;
    (*listener_)(state);
  }
  // Does not ask the interval, so the closing state goes out even right after a tick.
  void finish() {
    state.finished = true;
    if (*listener_) (*listener_)(state);
  }

 private:
  // Points at the caller's listener, which must outlive the reporter.
  const VerifyListener* listener_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point last_{};
  bool sent_ = false;
};

}  // namespace

std::expected<std::vector<RecordedFile>, std::string> hash_game_tree(
    const fs::path& root, const std::function<void(std::uint64_t)>& on_block) {
  auto paths = regular_files_below(root);
  if (!paths) return std::unexpected(paths.error());
  std::vector<RecordedFile> files;
  files.reserve(paths->size());
  for (auto& path : *paths) {
    // Names found on disk pass the same check as names read from a record, so a path hashed here
    // is accepted again when the game is verified.
    auto where = contained_path(root, path);
    if (!where) return std::unexpected(where.error());
    auto hashed = hash_file(*where, on_block);
    if (!hashed) return std::unexpected(hashed.error());
    // The path is moved out only now, after its last use in building the file's location.
    files.push_back({std::move(path), hashed->size, std::move(hashed->sha256)});
  }
  return files;
}

// The record is written as JSON on a single line, and bytes that are not valid UTF-8 are replaced
// instead of making dump throw.
std::expected<void, std::string> write_file_record(const fs::path& game_dir, std::string_view version,
                                                   const std::vector<RecordedFile>& files) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["version"] = version;
  // The reference points into record, whose ordered storage may move when a key is added, so any
  // further key has to be set before this line.
  auto& list = record["files"] = nlohmann::ordered_json::array();
  for (const auto& file : files) {
    nlohmann::ordered_json entry;
    entry["path"] = file.path;
    entry["size"] = file.size;
    entry["sha256"] = file.sha256;
    list.push_back(std::move(entry));
  }
  // The record replaces whatever stands at its name, a link from the archive included, never written through.
  return platform::replace_file_atomically(game_dir / kFileRecordName,
                                           record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::expected<void, std::string> forget_installed_version(const app::AppHandle& app) {
  auto game_dir = game::resolve_game_dir(app);
  if (!game_dir) return std::unexpected(game_dir.error());
  // The marker goes first: if removing the record then fails, the game already no longer counts as
  // installed.
  if (auto removed = platform::remove_entry(*game_dir / kVersionMarkerName); !removed) return removed;
  if (auto removed = platform::remove_entry(*game_dir / kFileRecordName); !removed) return removed;
  logs::append_launcher_log(app, "game files marked for repair; the next install reinstalls them");
  return {};
}

// A report without a record still carries every key: recorded is false, files is 0 and the three
// lists are empty arrays.
nlohmann::ordered_json to_json(const VerifyReport& report) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["recorded"] = report.recorded;
  value["files"] = report.files;
  value["missing"] = report.missing;
  value["changed"] = report.changed;
  value["extra"] = report.extra;
  return value;
}

nlohmann::ordered_json to_json(const VerifyProgress& progress) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["bytesDone"] = progress.bytes_done;
  value["bytesExpected"] = progress.bytes_expected;
  value["filesDone"] = progress.files_done;
  value["files"] = progress.files;
  value["finished"] = progress.finished;
  return value;
}

// Loads the record, checks each file it names, then walks the directory for files it does not
// name. A missing or damaged record is not an error: the report comes back with recorded false. An
// invalid path or an unreadable file ends the whole check with an error.
std::expected<VerifyReport, std::string> verify_game_files(const app::AppHandle& app, const VerifyListener& listener,
                                                           std::chrono::milliseconds interval) {
  auto game_dir = game::resolve_game_dir(app);
  if (!game_dir) return std::unexpected(game_dir.error());
  VerifyReporter progress(listener, interval);
  VerifyReport report;
  logs::append_launcher_log(app, "verifying game files in " + platform::display_path(*game_dir));

  // Only a regular file is read as the record: a FIFO or device in its place would never answer.
  const fs::path record_file = *game_dir / kFileRecordName;
  // Starts out as an error, so that anything but a regular file leaves a reason for the log line
  // below.
  std::expected<std::string, std::string> text = std::unexpected(std::string("it is not a regular file"));
  if (platform::entry_kind(record_file) == platform::EntryKind::regular) {
    text = platform::read_small_file(record_file, kRecordMaxBytes);
  }
  auto recorded = text ? parse_record(*text) : std::unexpected(text.error());
  if (!recorded) {
    // Without a usable record there is nothing to compare against; only a reinstall can help.
    logs::append_launcher_log(app, "no usable record of installed files: " + recorded.error());
    progress.finish();
    return report;
  }
  report.recorded = true;
  report.files = recorded->size();
  progress.state.files = recorded->size();
  // Summed before the first tick, so every snapshot sent from the loop carries the full total.
  for (const auto& file : *recorded) progress.state.bytes_expected += file.size;

  // Serves as a set of names: the value is not read, and a repeated path changes nothing.
  std::map<std::string, bool> named;
  for (const auto& file : *recorded) {
    named.emplace(file.path, true);
    // Has to come before kind_within, which joins the parts of the path without refusing any.
    auto where = contained_path(*game_dir, file.path);
    if (!where) return std::unexpected(where.error());
    // If a file recorded with 100 bytes now holds 140, the ticks climb to before + 140 and the
    // count is then set to before + 100. A missing file moves it by 100 too.
    const std::uint64_t before = progress.state.bytes_done;
    switch (kind_within(*game_dir, file.path)) {
      case platform::EntryKind::missing:
        report.missing.push_back(file.path);
        break;
      case platform::EntryKind::regular: {
        auto hashed = hash_file(*where, [&progress](std::uint64_t block) {
          progress.state.bytes_done += block;
          progress.tick();
        });
        if (!hashed) return std::unexpected(hashed.error());
        if (hashed->size != file.size || !digests_match(hashed->sha256, file.sha256))
          report.changed.push_back(file.path);
        break;
      }
      // A link or folder at the path, or a link or file in place of a folder above it, counts as
      // changed and is not opened.
      default:
        report.changed.push_back(file.path);
        break;
    }
    // The bar moves by the recorded size whatever was read, so it ends at exactly the whole.
    progress.state.bytes_done = before + file.size;
    ++progress.state.files_done;
    progress.tick();
  }

  // Uses the same listing as the recording did, so links, folders, the marker and the record are
  // not reported as extra.
  auto present = regular_files_below(*game_dir);
  if (!present) return std::unexpected(present.error());
  for (auto& path : *present) {
    if (!named.contains(path)) report.extra.push_back(std::move(path));
  }
  logs::append_launcher_log(app, "verified game files files=" + std::to_string(report.files) +
                                     " missing=" + std::to_string(report.missing.size()) +
                                     " changed=" + std::to_string(report.changed.size()) +
                                     " extra=" + std::to_string(report.extra.size()));
  progress.finish();
  return report;
}

}  // namespace korva::install
