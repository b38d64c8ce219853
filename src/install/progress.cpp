/*
 * Turns an install's counters into throttled snapshots with a smoothed rate, and renders them as
 * JSON or readable sizes. Chunk, byte and entry updates change state_, set unsent_ and go through
 * maybe_publish, which sends nothing until interval_ has passed since the last snapshot. What is
 * held back goes out with a later update, a phase change or finish. publish refreshes the rate and
 * calls the listener directly, on the caller's thread.
 */
#include "install/progress.hpp"

#include <array>
#include <cmath>
#include <cstdio>

namespace korva::install {

namespace {
// A rate needs a little time behind it; shorter spans would make it jump.
constexpr auto kRateSpan = std::chrono::milliseconds(100);
// Weight of the newest span in the smoothed rate.
constexpr double kRateWeight = 0.4;
}  // namespace

std::string_view phase_name(InstallPhase phase) {
  switch (phase) {
    case InstallPhase::waiting:
      return "waiting";
    case InstallPhase::downloading:
      return "downloading";
    case InstallPhase::verifying:
      return "verifying";
    case InstallPhase::extracting:
      return "extracting";
    case InstallPhase::swapping:
      return "swapping";
  }
  // Reached only by a value outside the enumerators.
  return "waiting";
}

nlohmann::ordered_json to_json(const InstallProgress& progress) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["install"] = progress.install;
  value["gameVersion"] = progress.game_version;
  value["phase"] = phase_name(progress.phase);
  value["bytesDone"] = progress.bytes_done;
  value["bytesExpected"] = progress.bytes_expected ? nlohmann::ordered_json(*progress.bytes_expected) : nullptr;
  value["chunk"] = progress.chunk;
  value["chunkCount"] = progress.chunk_count;
  value["entriesExtracted"] = progress.entries_extracted;
  value["bytesPerSecond"] = std::round(progress.bytes_per_second);
  value["finished"] = progress.finished;
  return value;
}

std::string human_bytes(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr std::array<const char*, 5> kUnits{"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  // Rounding decides the unit, so 999.96 MB reads "1.0 GB", never "1000 MB".
  while (unit + 1 < kUnits.size() && std::round(value) >= 1000.0) {
    value /= 1000.0;
    ++unit;
  }
  std::array<char, 32> text{};
  // The test rounds to one decimal first, so 9,960 bytes (9.96, rounding to 10.0) reads "10 KB"
  // and not "10.0 KB", while 9,940 reads "9.9 KB".
  if (std::round(value * 10.0) < 100.0) {
    std::snprintf(text.data(), text.size(), "%.1f %s", value, kUnits[unit]);
  } else {
    std::snprintf(text.data(), text.size(), "%.0f %s", value, kUnits[unit]);
  }
  return text.data();
}

ProgressReporter::ProgressReporter(ProgressListener listener, std::uint64_t install, std::string game_version,
                                   std::chrono::milliseconds interval)
    : listener_(std::move(listener)), interval_(interval) {
  state_.install = install;
  state_.game_version = std::move(game_version);
}

void ProgressReporter::phase(InstallPhase phase, std::optional<std::uint64_t> bytes_expected) {
  if (!listener_) return;
  // Must run before the resets below, which would wipe the old phase's last counts.
  if (unsent_ && published_) publish(Clock::now());
  state_.phase = phase;
  state_.bytes_done = 0;
  state_.bytes_expected = bytes_expected;
  state_.chunk = 0;
  state_.chunk_count = 0;
  state_.bytes_per_second = 0;
  const auto now = Clock::now();
  // Restarting the span here makes it zero in the publish below, so a new phase starts at rate 0.
  rate_since_ = now;
  rate_bytes_ = 0;
  publish(now);
}

void ProgressReporter::chunk(std::uint32_t position, std::uint32_t count) {
  if (!listener_) return;
  state_.chunk = position;
  state_.chunk_count = count;
  unsent_ = true;
  maybe_publish();
}

void ProgressReporter::finish() {
  if (!listener_ || !published_) return;
  state_.finished = true;
  // Bypasses the throttle and the rate update; counts still unsent go out with this snapshot.
  listener_(state_);
}

void ProgressReporter::maybe_publish() {
  const auto now = Clock::now();
  if (now - last_publish_ >= interval_) publish(now);
}

void ProgressReporter::publish(Clock::time_point now) {
  const auto span = now - rate_since_;
  // Too short a span keeps its starting point, so its bytes count towards the next one. The byte
  // check keeps the unsigned subtraction from wrapping.
  if (span >= kRateSpan && state_.bytes_done >= rate_bytes_) {
    const double seconds = std::chrono::duration<double>(span).count();
    const double recent = static_cast<double>(state_.bytes_done - rate_bytes_) / seconds;
    // A rate of 0 takes the new span's as it is; otherwise 10 MB/s followed by a span at 20 gives
    // 0.6 * 10 + 0.4 * 20 = 14.
    state_.bytes_per_second =
        state_.bytes_per_second == 0 ? recent : (1 - kRateWeight) * state_.bytes_per_second + kRateWeight * recent;
    rate_since_ = now;
    rate_bytes_ = state_.bytes_done;
  }
  last_publish_ = now;
  published_ = true;
  unsent_ = false;
  listener_(state_);
}

}  // namespace korva::install
