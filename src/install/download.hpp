#pragma once
// Filling the archive file from the manifest's URLs: one piece, or chunk by chunk in index order,
// streaming every response into the file while hashing it.
#include <expected>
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
};

// Writes the artifact's archive into the empty, open file: chunks (stable ascending index order,
// each checked against its digest, the whole checked at the end) or the artifact's URL in one piece.
// A failed one-piece download leaves the file empty; a failed chunk leaves exactly the earlier chunks.
std::expected<void, std::string> fetch_game_archive(const ReleaseArtifact& artifact, platform::File& file,
                                                    const http::Options& options, const FetchHooks& hooks = {});

}  // namespace korva::install
