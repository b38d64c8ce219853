#pragma once
// Filling the archive file from the manifest's URLs: one piece, or chunk by chunk in index order,
// streaming every response into the file while hashing it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "http/client.hpp"
#include "install/digest.hpp"
#include "install/manifest.hpp"
#include "install/progress.hpp"
#include "platform/files.hpp"

namespace korva::install {

// Streams one GET of the URL into the file (at its write position), feeding every byte to the
// hashes. A status outside 2xx fails with "Download failed with status 404 Not Found for URL".
// On failure the file is cut back to where it stood, so it keeps only what was there before.
std::expected<std::uint64_t, std::string> download_into(std::string_view url, platform::File& file,
                                                        std::uint64_t file_size, Sha256* piece_hash,
                                                        Sha256* running_hash, const http::Options& options,
                                                        ProgressReporter* progress = nullptr);

// What an install adds to a fetch: progress, and a look at the archive's size before it is written.
struct FetchHooks {
  ProgressReporter* progress = nullptr;
  // Called with the archive's size as the server announces it, before the first byte is written
  // (one piece only: a chunk's length says nothing of the whole). An error ends the fetch with it.
  std::function<std::expected<void, std::string>(std::uint64_t archive_bytes)> before_writing;
  // Hears the resumable download's own lines (resumed, restarted, retrying) for the launcher log.
  std::function<void(const std::string& line)> log;
};

// Writes the artifact's archive into the empty, open file: chunks (stable ascending index order,
// each checked against its digest, the whole checked at the end) or the artifact's URL in one piece.
// A failed one-piece download leaves the file empty; a failed chunk leaves exactly the earlier chunks.
std::expected<void, std::string> fetch_game_archive(const ReleaseArtifact& artifact, platform::File& file,
                                                    const http::Options& options, const FetchHooks& hooks = {});

}  // namespace korva::install

namespace korva::install {

// Where an unfinished download of one artifact waits for the next attempt: its bytes so far, and
// what they are (the server's validator, the sizes of the chunks already verified).
struct PartialDownload {
  std::filesystem::path data;
  std::filesystem::path state;
};

// Under "partial-downloads" in the data folder, named from the artifact's URL and SHA-256, so the
// bytes of one release never continue another's.
PartialDownload partial_download_of(const std::filesystem::path& data_dir, const ReleaseArtifact& artifact);

// The bytes a partial download holds; 0 when there is none.
std::uint64_t partial_bytes(const PartialDownload& partial);

// Removes the partial download and its state; a missing one is fine.
void discard_partial(const PartialDownload& partial);

// Removes every kept partial download (a cancel while paused): nothing of a canceled download stays.
std::expected<void, std::string> discard_partial_downloads(const std::filesystem::path& data_dir);

// Transient failures (a refused, reset or dropped connection, a stall, a 5xx answer) are tried
// again, continuing where the bytes stopped; the count starts over whenever an attempt made progress.
struct RetryPolicy {
  int retries = 3;
  std::chrono::milliseconds backoff{1000};  // before the first retry; doubled before each further one
};

// Continues the artifact's partial download (one piece: a range request guarded by If-Range; chunks:
// the verified ones are kept and checked again) until the partial holds the whole archive. Chunks and
// the whole chunked archive are checked as before. A pause or cancel of the download control ends it
// with kDownloadPausedText or kDownloadCanceledText; the partial stays for the caller to keep or remove.
std::expected<void, std::string> fetch_resumable(const ReleaseArtifact& artifact, const PartialDownload& partial,
                                                 const http::Options& options, const RetryPolicy& retry,
                                                 const FetchHooks& hooks);

}  // namespace korva::install
