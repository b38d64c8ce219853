#include "install/partial_download.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "install/control.hpp"
#include "install/digest.hpp"
#include "platform/file_io.hpp"
#include "platform/files.hpp"

namespace korva::install {

using util::ErrorCode;
using util::Failure;

namespace {

// A sidecar holds at most a validator and a list of chunk sizes.
constexpr std::size_t kSidecarMaxBytes = 1024 * 1024;
constexpr std::size_t kReadBlock = 256 * 1024;

struct Sidecar {
  std::string validator;                   // the ETag, else the Last-Modified, of the answer being continued
  std::vector<std::uint64_t> chunk_bytes;  // sizes of the chunks verified so far, in fetch order
};

std::optional<Sidecar> load_sidecar(const std::filesystem::path& path) {
  auto text = platform::read_small_file(path, kSidecarMaxBytes);
  if (!text) return std::nullopt;
  const auto value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  Sidecar state;
  if (const auto found = value.find("validator"); found != value.end() && found->is_string()) {
    state.validator = found->get<std::string>();
  }
  if (const auto found = value.find("chunkBytes"); found != value.end() && found->is_array()) {
    for (const auto& size : *found) {
      if (!size.is_number_unsigned()) return std::nullopt;
      state.chunk_bytes.push_back(size.get<std::uint64_t>());
    }
  }
  return state;
}

std::expected<void, std::string> save_sidecar(const std::filesystem::path& path, const Sidecar& state) {
  const nlohmann::ordered_json value = {{"validator", state.validator}, {"chunkBytes", state.chunk_bytes}};
  return platform::replace_file(path, value.dump());
}

// If-Range needs a strong validator: a weak ETag falls back to the date.
std::string validator_of(const http::ResponseHead& head) {
  if (!head.etag.empty() && !head.etag.starts_with("W/")) return head.etag;
  return head.last_modified;
}

// The first byte position of "bytes 100-199/200".
std::optional<std::uint64_t> range_start(std::string_view content_range) {
  if (!content_range.starts_with("bytes ")) return std::nullopt;
  content_range.remove_prefix(6);
  std::uint64_t start = 0;
  bool any = false;
  while (!content_range.empty() && content_range.front() >= '0' && content_range.front() <= '9') {
    start = start * 10 + static_cast<std::uint64_t>(content_range.front() - '0');
    content_range.remove_prefix(1);
    any = true;
  }
  if (!any || content_range.empty() || content_range.front() != '-') return std::nullopt;
  return start;
}

std::optional<Failure> stop_failure(DownloadStop stop) {
  switch (stop) {
    case DownloadStop::pause:
      return Failure(ErrorCode::paused, std::string(kDownloadPausedText));
    case DownloadStop::cancel:
      return Failure(ErrorCode::canceled, std::string(kDownloadCanceledText));
    case DownloadStop::none:
      break;
  }
  return std::nullopt;
}

// Feeds the file's bytes [from, from + count) to the hashes; false when they are not all there.
bool hash_file_range(platform::File& file, std::uint64_t from, std::uint64_t count, Sha256* first, Sha256* second) {
  if (!platform::seek(file, static_cast<std::int64_t>(from), platform::SeekFrom::start)) return false;
  std::vector<char> block(kReadBlock);
  while (count > 0) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
    auto got = platform::read_some(file, std::span<char>(block.data(), wanted));
    if (!got || *got == 0) return false;
    const std::string_view bytes(block.data(), *got);
    if (first) first->update(bytes);
    if (second) second->update(bytes);
    count -= *got;
  }
  return true;
}

// One attempt at a partial download: its open file, its sidecar and the install's running byte counts.
class Resumer {
 public:
  Resumer(const std::filesystem::path& sidecar_path, platform::File& file, Sidecar& state, const http::Options& options,
          const RetryPolicy& retry, const FetchHooks& hooks)
      : sidecar_path_(sidecar_path), file_(file), state_(state), options_(options), retry_(retry), hooks_(hooks) {}

  // Fetches the URL into the file from `base` on, continuing the `done` bytes already there. The
  // validator is the one stored for them (one piece) or kept in memory (a chunk). `piece` hashes
  // the bytes from `base` on, including those already there.
  std::expected<std::uint64_t, Failure> fetch(const std::string& url, std::uint64_t base, std::uint64_t done,
                                              std::string& validator, bool persist_validator,
                                              std::optional<Sha256>& piece, bool one_piece) {
    int retries_left = retry_.retries;
    auto backoff = retry_.backoff;
    for (;;) {
      const std::uint64_t at_start = done;
      http::Options attempt = options_;
      if (done > 0) {
        attempt.headers.push_back("Range: bytes=" + std::to_string(done) + "-");
        if (!validator.empty()) attempt.headers.push_back("If-Range: " + validator);
      }
      attempt.stop_check = [this]() -> std::optional<std::string> {
        auto stop = stop_failure(download_control().check(fetched_));
        if (!stop) return std::nullopt;
        return stop->text;
      };
      // A refusal of the hook keeps its code, which the client's text alone would lose.
      std::optional<Failure> refusal;
      attempt.on_head = [&](const http::ResponseHead& head) -> std::expected<void, std::string> {
        if (head.status == 206) {
          if (range_start(head.content_range) != done) {
            return std::unexpected("The server answered a range that does not start at byte " +
                                   std::to_string(base + done) + " for " + url);
          }
        } else if (done > 0) {
          // A whole answer to a range request: the server ignored it or the file changed.
          log("server sent the whole file instead of the rest; downloading from the start url=" + url);
          if (auto cut = platform::truncate_to(file_, base); !cut) return cut;
          done = 0;
          piece.emplace();
          if (hooks_.progress) hooks_.progress->set_bytes(base);
        }
        validator = validator_of(head);
        if (persist_validator) {
          if (auto saved = save_sidecar(sidecar_path_, state_); !saved) return saved;
        }
        if (head.content_length) {
          if (one_piece && hooks_.progress) hooks_.progress->expect(base + done + *head.content_length);
          if (one_piece && hooks_.before_writing) {
            auto room = hooks_.before_writing(*head.content_length);
            if (!room) {
              refusal = room.error();
              return std::unexpected(room.error().text);
            }
          }
        }
        return {};
      };
      const auto sink = [&](std::string_view bytes) -> std::expected<void, std::string> {
        if (auto written = platform::write_all(file_, bytes); !written) return written;
        if (piece) piece->update(bytes);
        done += bytes.size();
        fetched_ += bytes.size();
        if (hooks_.progress) hooks_.progress->add_bytes(bytes.size());
        return {};
      };
      auto response = http::fetch(url, attempt, sink);
      std::string failure;
      bool transient = false;
      if (response && response->is_success()) return done;
      if (refusal) return std::unexpected(std::move(*refusal));
      if (response && response->status == 416 && done > 0) {
        // The server has no bytes past ours: what we hold is not its file. Start over, once.
        log("server refused the range; downloading from the start url=" + url);
        if (auto cut = platform::truncate_to(file_, base); !cut) return std::unexpected(cut.error());
        done = 0;
        validator.clear();
        piece.emplace();
        if (hooks_.progress) hooks_.progress->set_bytes(base);
        continue;
      }
      if (response) {
        failure = "Download failed with status " + response->status_text() + " for " + url;
        transient = response->status >= 500 && response->status <= 599;
      } else {
        failure = std::move(response.error().text);
        transient = response.error().transient;
      }
      // What was written stays: the next attempt, now or later, continues from it.
      if (auto stop = stop_failure(download_control().check(fetched_)); stop && !transient) {
        return std::unexpected(std::move(*stop));
      }
      if (!transient) return std::unexpected(failure);
      if (done > at_start) {
        retries_left = retry_.retries;
        backoff = retry_.backoff;
      }
      if (retries_left == 0) return std::unexpected(failure);
      --retries_left;
      log("download interrupted at " + std::to_string(base + done) + " bytes: " + failure + "; retrying in " +
          std::to_string(backoff.count()) + " ms");
      if (auto stop = stop_failure(download_control().wait_for(backoff))) return std::unexpected(std::move(*stop));
      backoff *= 2;
      if (done > 0) log("resuming game archive download at " + std::to_string(base + done) + " bytes");
    }
  }

  void log(const std::string& line) const {
    if (hooks_.log) hooks_.log(line);
  }

 private:
  const std::filesystem::path& sidecar_path_;
  platform::File& file_;
  Sidecar& state_;
  const http::Options& options_;
  const RetryPolicy& retry_;
  const FetchHooks& hooks_;
  std::uint64_t fetched_ = 0;  // bytes this install took from the network
};

std::filesystem::path partial_downloads_folder(const std::filesystem::path& data_dir) {
  return data_dir / "partial-downloads";
}

// Continues the bytes at `data` until they are the whole archive; `whole_damaged` tells a whole
// chunked archive that failed its digest from every other failure.
std::expected<void, Failure> continue_fetch(const ReleaseArtifact& artifact, const std::filesystem::path& data,
                                            const std::filesystem::path& sidecar, const http::Options& options,
                                            const RetryPolicy& retry, const FetchHooks& hooks, bool& whole_damaged) {
  if (auto made = platform::create_directories(data.parent_path()); !made) return made;
  auto file = platform::open_read_write(data);
  if (!file) return std::unexpected(file.error());
  auto size = platform::seek(*file, 0, platform::SeekFrom::end);
  if (!size) return std::unexpected(size.error());
  // Bytes without a sidecar were never known to be good (the sidecar is written before the first byte).
  Sidecar state = load_sidecar(sidecar).value_or(Sidecar{});
  if (!platform::path_exists(sidecar)) *size = 0;
  Resumer resumer(sidecar, *file, state, options, retry, hooks);

  if (!artifact.chunks || artifact.chunks->empty()) {
    std::uint64_t done = *size;
    state.chunk_bytes.clear();
    if (artifact.size && done > *artifact.size) done = 0;
    if (auto cut = platform::truncate_to(*file, done); !cut) return cut;
    if (done > 0 && artifact.size && done == *artifact.size) return {};
    if (done > 0) resumer.log("resuming game archive download at " + std::to_string(done) + " bytes");
    if (hooks.progress) hooks.progress->set_bytes(done);
    std::optional<Sha256> no_piece;
    auto fetched = resumer.fetch(artifact.url, 0, done, state.validator, true, no_piece, true);
    if (!fetched) return std::unexpected(fetched.error());
    return {};
  }

  std::vector<ReleaseArtifactChunk> chunks = *artifact.chunks;
  std::stable_sort(chunks.begin(), chunks.end(),
                   [](const auto& left, const auto& right) { return left.index < right.index; });
  Sha256 running;
  // The chunks an earlier attempt verified are read back and checked again; the first that fails
  // and everything after it are fetched anew.
  std::uint64_t kept_bytes = 0;
  std::size_t kept = 0;
  if (auto cut = platform::seek(*file, 0, platform::SeekFrom::start); !cut) return std::unexpected(cut.error());
  while (kept < state.chunk_bytes.size() && kept < chunks.size() && kept_bytes + state.chunk_bytes[kept] <= *size) {
    Sha256 piece;
    if (!hash_file_range(*file, kept_bytes, state.chunk_bytes[kept], &piece, nullptr) ||
        !digests_match(piece.finish_hex(), chunks[kept].sha256)) {
      break;
    }
    static_cast<void>(hash_file_range(*file, kept_bytes, state.chunk_bytes[kept], &running, nullptr));
    kept_bytes += state.chunk_bytes[kept];
    ++kept;
  }
  state.chunk_bytes.resize(kept);
  state.validator.clear();
  if (auto cut = platform::truncate_to(*file, kept_bytes); !cut) return cut;
  if (auto saved = save_sidecar(sidecar, state); !saved) return saved;
  if (kept > 0) {
    resumer.log("resuming chunked game archive download at chunk " + std::to_string(kept + 1) + " of " +
                std::to_string(chunks.size()));
  }
  if (hooks.progress) hooks.progress->set_bytes(kept_bytes);

  std::uint64_t size_so_far = kept_bytes;
  const auto count = static_cast<std::uint32_t>(chunks.size());
  for (std::size_t position = kept; position < chunks.size(); ++position) {
    const auto& chunk = chunks[position];
    if (hooks.progress) hooks.progress->chunk(static_cast<std::uint32_t>(position + 1), count);
    std::optional<Sha256> piece(std::in_place);
    std::string validator;
    auto written = resumer.fetch(chunk.url, size_so_far, 0, validator, false, piece, false);
    if (!written) {
      // A chunk is kept only once verified.
      static_cast<void>(platform::truncate_to(*file, size_so_far));
      return std::unexpected(written.error());
    }
    if (!digests_match(piece->finish_hex(), chunk.sha256)) {
      static_cast<void>(platform::truncate_to(*file, size_so_far));
      return std::unexpected(Failure(ErrorCode::checksum_mismatch,
                                     "Chunk " + std::to_string(chunk.index) + " failed checksum verification."));
    }
    // The running digest takes each chunk only once verified, read back from the file.
    if (!hash_file_range(*file, size_so_far, *written, &running, nullptr)) {
      return std::unexpected("Could not read back chunk " + std::to_string(chunk.index) + " of the game archive.");
    }
    size_so_far += *written;
    state.chunk_bytes.push_back(*written);
    if (auto saved = save_sidecar(sidecar, state); !saved) return saved;
  }
  if (!digests_match(running.finish_hex(), artifact.sha256)) {
    whole_damaged = true;
    return std::unexpected(
        Failure(ErrorCode::checksum_mismatch, "Downloaded game archive failed checksum verification."));
  }
  return {};
}

}  // namespace

PartialDownload::PartialDownload(const std::filesystem::path& data_dir, ReleaseArtifact artifact)
    : artifact_(std::move(artifact)) {
  std::string digest = artifact_.sha256;
  std::ranges::transform(digest, digest.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const std::string key = sha256_hex(artifact_.url + "\n" + digest).substr(0, 32);
  const auto folder = partial_downloads_folder(data_dir);
  data_ = folder / (key + ".part");
  sidecar_ = folder / (key + ".json");
  // Bytes without a sidecar were never known to be good (the sidecar is written before the first byte).
  state_ = platform::path_exists(sidecar_) ? State::partial : State::empty;
}

std::expected<void, std::string> PartialDownload::discard_all(const std::filesystem::path& data_dir) {
  return platform::remove_all(partial_downloads_folder(data_dir));
}

std::uint64_t PartialDownload::bytes() const {
  auto file = platform::open_read(data_);
  if (!file) return 0;
  auto end = platform::seek(*file, 0, platform::SeekFrom::end);
  return end ? *end : 0;
}

void PartialDownload::discard() {
  static_cast<void>(platform::remove_entry(data_));
  static_cast<void>(platform::remove_entry(sidecar_));
  state_ = State::discarded;
}

std::expected<void, std::string> PartialDownload::take_as(const std::filesystem::path& archive) {
  if (state_ != State::complete) return std::unexpected(std::string("The game archive download is not complete."));
  if (auto moved = platform::rename_path(data_, archive); !moved) return moved;
  static_cast<void>(platform::remove_entry(sidecar_));
  state_ = State::taken;
  return {};
}

std::expected<void, Failure> PartialDownload::fetch(const http::Options& options, const RetryPolicy& retry,
                                                    const FetchHooks& hooks) {
  bool whole_damaged = false;
  auto fetched = continue_fetch(artifact_, data_, sidecar_, options, retry, hooks, whole_damaged);
  if (fetched) {
    state_ = State::complete;
    return {};
  }
  // Nothing of a canceled download, or of a whole that is not the release's, is continued later.
  if (fetched.error().code == ErrorCode::canceled || whole_damaged) {
    discard();
  } else {
    state_ = platform::path_exists(sidecar_) ? State::partial : State::empty;
  }
  return fetched;
}

}  // namespace korva::install
