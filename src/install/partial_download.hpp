#pragma once
// One artifact's unfinished download, from its first byte to the archive it becomes or its removal:
// the bytes so far (.part), what they are (the .json sidecar: the server's validator, the sizes of the
// chunks already verified), continuing them, and cleaning up after them.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "http/client.hpp"
#include "install/manifest.hpp"
#include "install/progress.hpp"
#include "util/failure.hpp"

namespace korva::install {

// What an install adds to a fetch: progress, and a look at the archive's size before it is written.
struct FetchHooks {
  ProgressReporter* progress = nullptr;
  // Called with the archive's size as the server announces it, before the first byte is written
  // (one piece only: a chunk's length says nothing of the whole). A failure ends the fetch with it.
  std::function<std::expected<void, util::Failure>(std::uint64_t archive_bytes)> before_writing;
  // Hears the download's own lines (resumed, restarted, retrying) for the launcher log.
  std::function<void(const std::string& line)> log;
  // The most an artifact or chunk whose size the manifest does not name may send.
  std::uint64_t ceiling = std::uint64_t{256} << 30U;
};

// Transient failures (a refused, reset or dropped connection, a stall, a 5xx answer) are tried
// again, continuing where the bytes stopped; the count starts over whenever an attempt made progress.
struct RetryPolicy {
  int retries = 3;
  std::chrono::milliseconds backoff{1000};  // before the first retry; doubled before each further one
};

class PartialDownload {
 public:
  enum class State {
    empty,      // nothing on disk
    partial,    // bytes and their sidecar wait for the next attempt
    complete,   // the whole archive is held and its digests checked as far as the chunks allow
    taken,      // the archive moved to its place; nothing of the download is left
    discarded,  // removed: nothing of it stays
  };

  // Under "partial-downloads" in the data folder, named from the artifact's URL and SHA-256, so the
  // bytes of one release never continue another's. What is already on disk decides the state.
  PartialDownload(const std::filesystem::path& data_dir, ReleaseArtifact artifact);

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] const std::filesystem::path& data_path() const { return data_; }
  [[nodiscard]] const std::filesystem::path& sidecar_path() const { return sidecar_; }
  // The bytes held on disk; 0 when there are none.
  [[nodiscard]] std::uint64_t bytes() const;

  // Continues (one piece: a range request guarded by If-Range; chunks: the verified ones are checked
  // again and kept) until the whole archive is held; a download already complete fetches nothing. Chunks and the whole
  // chunked archive are checked. A pause (code paused) and any other failure keep what was fetched for the next
  // attempt, apart from a failing chunk's own bytes; a cancel (code canceled) or a whole archive that fails its digest
  // (checksum_mismatch) discard it all.
  std::expected<void, util::Failure> fetch(const http::Options& options, const RetryPolicy& retry,
                                           const FetchHooks& hooks);

  // Moves the complete archive to `archive` and removes the sidecar.
  std::expected<void, std::string> take_as(const std::filesystem::path& archive);

  // Removes the bytes and the sidecar; a missing one is fine.
  void discard();

  // Removes every partial download kept under the data folder (a cancel while paused).
  static std::expected<void, std::string> discard_all(const std::filesystem::path& data_dir);

  // Removes the partial downloads of every other artifact (releases no longer offered); answers how
  // many files and bytes went.
  struct Removed {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
  };
  [[nodiscard]] Removed discard_others() const;

 private:
  ReleaseArtifact artifact_;
  std::filesystem::path data_;
  std::filesystem::path sidecar_;
  State state_ = State::empty;
};

}  // namespace korva::install
