#include "http/rate_limit.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace korva::http {
namespace {

using Clock = std::chrono::steady_clock;
// A quarter of a second's worth may pass at once: the average holds over any stretch of seconds.
constexpr double kBurstSeconds = 0.25;
constexpr auto kLongestSleep = std::chrono::milliseconds(100);

struct Bucket {
  std::mutex mutex;
  std::atomic<std::uint64_t> rate{0};
  double tokens = 0;
  Clock::time_point refilled = Clock::now();
};

Bucket& bucket() {
  static auto* shared = new Bucket();  // never destroyed: a late worker never meets a dead bucket
  return *shared;
}

}  // namespace

void set_download_rate_limit(std::uint64_t bytes_per_second) {
  Bucket& shared = bucket();
  std::lock_guard lock(shared.mutex);
  shared.rate = bytes_per_second;
  // A new limit starts from an empty bucket: no debt or saving of the old one carries over.
  shared.tokens = 0;
  shared.refilled = Clock::now();
}

std::uint64_t download_rate_limit() { return bucket().rate.load(); }

void take_download_bytes(std::uint64_t bytes, const std::function<bool()>& stopped) {
  Bucket& shared = bucket();
  // Every body piece of every download comes here: without a limit it costs one atomic read, no lock.
  if (shared.rate.load(std::memory_order_relaxed) == 0) return;
  std::chrono::duration<double> wait{0};
  std::uint64_t rate = 0;
  {
    std::lock_guard lock(shared.mutex);
    rate = shared.rate;
    if (rate == 0) return;
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - shared.refilled).count();
    shared.refilled = now;
    const double per_second = static_cast<double>(rate);
    shared.tokens = std::min(shared.tokens + elapsed * per_second, per_second * kBurstSeconds);
    shared.tokens -= static_cast<double>(bytes);
    if (shared.tokens < 0) wait = std::chrono::duration<double>(-shared.tokens / per_second);
  }
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(wait);
  while (Clock::now() < until) {
    // A changed limit or a stop is heard within one short sleep.
    if (download_rate_limit() != rate || (stopped && stopped())) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), kLongestSleep));
  }
}

}  // namespace korva::http
