/*
 * Carries pause and cancel requests from any thread to the running install through one
 * mutex-guarded state. An install is bracketed by begin_install and end_install; in between, check
 * reports what to do and wait_for sleeps until a request wakes it. Requests made outside that
 * bracket are not recorded.
 */
#include "install/control.hpp"

namespace korva::install {

void DownloadControl::request_pause() {
  const std::lock_guard held(mutex_);
  if (running_ && requested_ == DownloadStop::none) requested_ = DownloadStop::pause;
  requested_changed_.notify_all();
}

bool DownloadControl::request_cancel() {
  const std::lock_guard held(mutex_);
  if (running_) requested_ = DownloadStop::cancel;
  requested_changed_.notify_all();
  return running_;
}

void DownloadControl::begin_install() {
  const std::lock_guard held(mutex_);
  running_ = true;
  requested_ = DownloadStop::none;
}

void DownloadControl::end_install() {
  const std::lock_guard held(mutex_);
  running_ = false;
  requested_ = DownloadStop::none;
}

// A request outranks the byte limit. With a limit of 1000, 999 fetched bytes continue and 1000
// pause.
DownloadStop DownloadControl::check(std::uint64_t bytes_fetched) const {
  const std::lock_guard held(mutex_);
  if (requested_ != DownloadStop::none) return requested_;
  if (pause_after_ && bytes_fetched >= *pause_after_) return DownloadStop::pause;
  return DownloadStop::none;
}

DownloadStop DownloadControl::wait_for(std::chrono::milliseconds how_long) {
  std::unique_lock held(mutex_);
  // The predicate is tested before sleeping, so a request already recorded returns at once.
  requested_changed_.wait_for(held, how_long, [this] { return requested_ != DownloadStop::none; });
  return requested_;
}

void DownloadControl::set_pause_after(std::optional<std::uint64_t> bytes) {
  const std::lock_guard held(mutex_);
  pause_after_ = bytes;
}

DownloadControl& download_control() {
  // Never destroyed, so a late request from another thread never meets a dead control.
  static auto* control = new DownloadControl();
  return *control;
}

}  // namespace korva::install
