/*
 * Fills the archive file from one URL or from a list of chunks. Both ways go through
 * download_into, whose sink hashes, writes and counts each piece as it arrives, so no response is
 * held whole in memory here. For chunks, the caller's running size marks where the good data ends,
 * and a failure cuts the file back to it.
 */
#include "install/download.hpp"

#include <algorithm>
#include <vector>

#include "platform/file_io.hpp"

namespace korva::install {

std::expected<std::uint64_t, std::string> download_into(std::string_view url, platform::File& file,
                                                        std::uint64_t file_size, Sha256* piece_hash,
                                                        Sha256* running_hash, const http::Options& options,
                                                        ProgressReporter* progress) {
  const auto sink = [&](std::string_view piece) -> std::expected<void, std::string> {
    if (piece_hash) piece_hash->update(piece);
    if (running_hash) running_hash->update(piece);
    auto written = platform::write_all(file, piece);
    // Progress counts only bytes that reached the file, while the hashes have already taken the
    // piece even if its write fails.
    if (written && progress) progress->add_bytes(piece.size());
    return written;
  };
  auto response = http::get(url, options, sink);
  std::string failure;
  if (!response) {
    failure = response.error();
  } else if (!response->is_success()) {
    failure = "Download failed with status " + response->status_text() + " for " + std::string(url);
  } else {
    return response->body_bytes;
  }
  // Nothing of a failed transfer stays in the file.
  static_cast<void>(platform::truncate_to(file, file_size));
  // The result of the cut is ignored so that the caller gets the transfer's own error.
  return std::unexpected(std::move(failure));
}

std::expected<void, std::string> fetch_game_archive(const ReleaseArtifact& artifact, platform::File& file,
                                                    const http::Options& options, const FetchHooks& hooks) {
  if (!artifact.chunks || artifact.chunks->empty()) {
    http::Options announced = options;
    if (hooks.progress || hooks.before_writing) {
      announced.on_body_start = [&hooks](std::optional<std::uint64_t> length) -> std::expected<void, std::string> {
        // Without an announced length neither hook is called and the download goes ahead.
        if (!length) return {};
        if (hooks.progress) hooks.progress->expect(length);
        if (hooks.before_writing) return hooks.before_writing(*length);
        return {};
      };
    }
    // Both hashes are null, so no digest is computed here; artifact.sha256 is compared only on the
    // chunk path below.
    auto written = download_into(artifact.url, file, 0, nullptr, nullptr, announced, hooks.progress);
    if (!written) return std::unexpected(written.error());
    return {};
  }

  std::vector<ReleaseArtifactChunk> chunks = *artifact.chunks;
  // Sorting a copy leaves the manifest's list alone; indexes 2, 0, 1 are fetched as 0, 1, 2, and
  // equal ones keep their listed order.
  std::stable_sort(chunks.begin(), chunks.end(),
                   [](const auto& left, const auto& right) { return left.index < right.index; });
  Sha256 running;
  std::uint64_t size = 0;
  const auto count = static_cast<std::uint32_t>(chunks.size());
  std::uint32_t position = 0;
  for (const auto& chunk : chunks) {
    Sha256 piece;
    if (hooks.progress) hooks.progress->chunk(++position, count);
    // The running digest may take a failed chunk's bytes: any failure ends the fetch before it is read.
    auto written = download_into(chunk.url, file, size, &piece, &running, options, hooks.progress);
    if (!written) return std::unexpected(written.error());
    if (!digests_match(piece.finish_hex(), chunk.sha256)) {
      // With chunks of 100 and 50 bytes, a bad second one cuts the file from 150 back to 100.
      static_cast<void>(platform::truncate_to(file, size));
      return std::unexpected("Chunk " + std::to_string(chunk.index) + " failed checksum verification.");
    }
    size += *written;
  }
  // Chunks that each match can still form the wrong whole, for example when one is missing from
  // the list.
  if (!digests_match(running.finish_hex(), artifact.sha256)) {
    return std::unexpected(std::string("Downloaded game archive failed checksum verification."));
  }
  return {};
}

}  // namespace korva::install
