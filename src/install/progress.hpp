#pragma once
// Progress snapshots of one install: which phase it is in, bytes fetched or checked, the chunk being
// fetched, entries unpacked and the rate. Published from the install worker, throttled.
#include <chrono>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korva::install {

enum class InstallPhase { waiting, downloading, verifying, extracting, swapping };

// "waiting", "downloading", "verifying", "extracting", "swapping"
std::string_view phase_name(InstallPhase phase);

struct InstallProgress {
  std::uint64_t install = 0;  // which call of this process the snapshot belongs to
  std::string game_version;
  InstallPhase phase = InstallPhase::waiting;
  std::uint64_t bytes_done = 0;                 // downloaded, or checked while verifying
  std::optional<std::uint64_t> bytes_expected;  // unknown without a size from the manifest or the server
  std::uint32_t chunk = 0;                      // 1-based position of the chunk being fetched; 0 for one piece
  std::uint32_t chunk_count = 0;
  std::uint64_t entries_extracted = 0;
  double bytes_per_second = 0;  // over the recent past of the current phase
  bool finished = false;        // the last snapshot of this install, whatever its outcome
};

// {"install", "gameVersion", "phase", "bytesDone", "bytesExpected" (null when unknown), "chunk",
//  "chunkCount", "entriesExtracted", "bytesPerSecond", "finished"}
nlohmann::ordered_json to_json(const InstallProgress& progress);

// "812 bytes", "4.2 KB", "312 MB", "1.4 GB" (powers of 1000).
std::string human_bytes(std::uint64_t bytes);

using ProgressListener = std::function<void(const InstallProgress&)>;

// Keeps the state of one install and hands snapshots to the listener: at every phase change, and
// otherwise at most once per interval. Used by one thread only; a reporter without a listener does nothing.
class ProgressReporter {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressReporter() = default;
  ProgressReporter(ProgressListener listener, std::uint64_t install, std::string game_version,
                   std::chrono::milliseconds interval);

  // Sends where the phase ended, when that was not sent yet, then the new phase.
  void phase(InstallPhase phase, std::optional<std::uint64_t> bytes_expected = std::nullopt);
  void expect(std::optional<std::uint64_t> bytes_expected) { state_.bytes_expected = bytes_expected; }
  void chunk(std::uint32_t position, std::uint32_t count);
  void add_bytes(std::uint64_t count) {
    if (!listener_) return;
    state_.bytes_done += count;
    unsent_ = true;
    maybe_publish();
  }
  // The bytes done so far, when a download continues an earlier attempt's or starts over.
  void set_bytes(std::uint64_t done) {
    if (!listener_) return;
    state_.bytes_done = done;
    rate_bytes_ = std::min(rate_bytes_, done);
    unsent_ = true;
    maybe_publish();
  }
  void add_entry() {
    if (!listener_) return;
    ++state_.entries_extracted;
    unsent_ = true;
    maybe_publish();
  }
  // The closing snapshot, sent only when the listener heard of this install before.
  void finish();

  [[nodiscard]] const InstallProgress& current() const { return state_; }

 private:
  void maybe_publish();
  void publish(Clock::time_point now);

  ProgressListener listener_;
  std::chrono::milliseconds interval_{0};
  InstallProgress state_;
  bool published_ = false;
  bool unsent_ = false;  // the state moved since the last snapshot
  Clock::time_point last_publish_{};
  Clock::time_point rate_since_{};
  std::uint64_t rate_bytes_ = 0;
};

}  // namespace korva::install
