#pragma once
// Pause and cancel of the running download: requested from any thread, honoured by the installer at
// its next read. One install runs at a time (the installer lock), so one control serves the process.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace korva::install {

// The error texts of an install_game_update that stopped on request.
inline constexpr std::string_view kDownloadPausedText = "Download paused";
inline constexpr std::string_view kDownloadCanceledText = "Download canceled";

enum class DownloadStop { none, pause, cancel };

class DownloadControl {
 public:
  // Ask the running install to stop at its next read and keep (pause) or remove (cancel) its partial
  // download. Thread-safe; without a running install nothing happens. A cancel outranks a pause.
  void request_pause();
  // True when a running install will honour it; false when none runs (a paused download, say).
  bool request_cancel();

  // The installer's side: an install holding the lock begins (earlier requests are forgotten) and ends.
  void begin_install();
  void end_install();
  // What the download must do now, given the bytes this install has fetched so far.
  [[nodiscard]] DownloadStop check(std::uint64_t bytes_fetched) const;
  // Waits out a retry's back-off, ending early when a pause or cancel is requested meanwhile.
  DownloadStop wait_for(std::chrono::milliseconds how_long);

  // Pause every later install of this process once it has fetched this many bytes (korva-bridge
  // --pause-after, tests); none switches it off.
  void set_pause_after(std::optional<std::uint64_t> bytes);

 private:
  mutable std::mutex mutex_;
  std::condition_variable requested_changed_;
  bool running_ = false;
  DownloadStop requested_ = DownloadStop::none;
  std::optional<std::uint64_t> pause_after_;
};

DownloadControl& download_control();

// Marks an install as running on the process's control for as long as it lives.
class ControlledInstall {
 public:
  ControlledInstall() { download_control().begin_install(); }
  ControlledInstall(const ControlledInstall&) = delete;
  ControlledInstall& operator=(const ControlledInstall&) = delete;
  ~ControlledInstall() { download_control().end_install(); }
};

}  // namespace korva::install
