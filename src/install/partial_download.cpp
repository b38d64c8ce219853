#include "install/partial_download.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>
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
constexpr std::size_t kValidatorMaxBytes = 1024;
constexpr std::size_t kSidecarMaxChunks = 65536;
constexpr std::size_t kReadBlock = 256 * 1024;

struct Sidecar {
  std::string validator;                   // the ETag, else the Last-Modified, of the answer being continued
  std::vector<std::uint64_t> chunk_bytes;  // sizes of the chunks verified so far, in fetch order
  bool complete = false;                   // every byte is held; only the final checks remain
};

// A validator goes back to the server in a header line: printable text of a sane length only.
bool is_clean_validator(std::string_view validator) {
  if (validator.size() > kValidatorMaxBytes) return false;
  return std::ranges::all_of(validator, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte != 0x7f;
  });
}

// Read strictly: anything unexpected (a tampered or damaged file) means starting over.
std::optional<Sidecar> load_sidecar(const std::filesystem::path& path) {
  auto text = platform::read_small_file(path, kSidecarMaxBytes);
  if (!text) return std::nullopt;
  const auto value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  Sidecar state;
  if (const auto found = value.find("validator"); found != value.end()) {
    if (!found->is_string() || !is_clean_validator(found->get_ref<const std::string&>())) return std::nullopt;
    state.validator = found->get<std::string>();
  }
  if (const auto found = value.find("chunkBytes"); found != value.end()) {
    if (!found->is_array() || found->size() > kSidecarMaxChunks) return std::nullopt;
    for (const auto& size : *found) {
      if (!size.is_number_unsigned()) return std::nullopt;
      state.chunk_bytes.push_back(size.get<std::uint64_t>());
    }
  }
  if (const auto found = value.find("complete"); found != value.end()) {
    if (!found->is_boolean()) return std::nullopt;
    state.complete = found->get<bool>();
  }
  return state;
}

std::expected<void, std::string> save_sidecar(const std::filesystem::path& path, const Sidecar& state) {
  const nlohmann::ordered_json value = {
      {"validator", state.validator}, {"chunkBytes", state.chunk_bytes}, {"complete", state.complete}};
  return platform::replace_file(path, value.dump());
}

// If-Range needs a strong validator: a weak ETag falls back to the date.
std::string validator_of(const http::ResponseHead& head) {
  if (!head.etag.empty() && !head.etag.starts_with("W/")) return head.etag;
  return head.last_modified;
}

// Reads the decimal number at the front of the text; none when there is none or it overflows.
std::optional<std::uint64_t> take_number(std::string_view& text) {
  std::uint64_t value = 0;
  bool any = false;
  while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
    const auto digit = static_cast<std::uint64_t>(text.front() - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    text.remove_prefix(1);
    any = true;
  }
  if (!any) return std::nullopt;
  return value;
}

struct ContentRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;               // the last byte, inclusive
  std::optional<std::uint64_t> total;  // none for "*"
};

// "bytes 100-199/200" (or ".../*"); none when malformed or the last byte comes before the first.
std::optional<ContentRange> parse_content_range(std::string_view text) {
  if (!text.starts_with("bytes ")) return std::nullopt;
  text.remove_prefix(6);
  ContentRange range;
  auto start = take_number(text);
  if (!start || text.empty() || text.front() != '-') return std::nullopt;
  text.remove_prefix(1);
  auto end = take_number(text);
  if (!end || *end < *start || text.empty() || text.front() != '/') return std::nullopt;
  text.remove_prefix(1);
  range.start = *start;
  range.end = *end;
  if (text == "*") return range;
  auto total = take_number(text);
  if (!total || !text.empty() || *end >= *total) return std::nullopt;
  range.total = *total;
  return range;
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
  // the bytes from `base` on, including those already there. `declared` is the piece's size as the
  // manifest names it: the server may send no more (without it, no more than the hooks' ceiling).
  std::expected<std::uint64_t, Failure> fetch(const std::string& url, std::uint64_t base, std::uint64_t done,
                                              std::string& validator, bool persist_validator,
                                              std::optional<Sha256>& piece, bool one_piece,
                                              std::optional<std::uint64_t> declared) {
    int retries_left = retry_.retries;
    auto backoff = retry_.backoff;
    const std::uint64_t limit = declared.value_or(hooks_.ceiling);
    bool restarted_whole = false;
    const auto start_over = [&]() -> std::expected<void, std::string> {
      if (auto cut = platform::truncate_to(file_, base); !cut) return cut;
      done = 0;
      validator.clear();
      piece.emplace();
      if (hooks_.progress) hooks_.progress->set_bytes(base);
      if (persist_validator) return save_sidecar(sidecar_path_, state_);
      return {};
    };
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
      std::optional<std::string> mismatched_range;
      bool oversize = false;
      attempt.on_head = [&](const http::ResponseHead& head) -> std::expected<void, std::string> {
        if (head.status == 206) {
          // The answer must be the rest of the very file asked for: from our byte, of the declared size.
          const auto range = parse_content_range(head.content_range);
          if (!range || range->start != done || (declared && range->total && *range->total != *declared)) {
            mismatched_range = head.content_range.empty() ? std::string("none") : head.content_range;
            return std::unexpected(std::string("range mismatch"));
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
        if (done + bytes.size() > limit) {
          oversize = true;
          return std::unexpected("The server sent more than the " + std::to_string(limit) + " bytes " +
                                 (declared ? "the release names" : "a download may have") + " for " + url);
        }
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
      if (oversize) {
        // Junk past the declared end is never kept, nor anything it came with.
        discard_ = true;
        return std::unexpected(response ? std::string("Download failed for ") + url : std::move(response.error().text));
      }
      if (mismatched_range) {
        if (!restarted_whole) {
          restarted_whole = true;
          log("server answered range \"" + *mismatched_range + "\" for a request from byte " +
              std::to_string(base + done) + "; discarding the partial download and downloading it whole url=" + url);
          if (auto cleared = start_over(); !cleared) return std::unexpected(cleared.error());
          continue;
        }
        discard_ = true;
        return std::unexpected("The server answered byte ranges that do not match the request for " + url +
                               "; the partial download was removed.");
      }
      if (response && response->status == 416 && done > 0) {
        // The server has no bytes past ours: what we hold is not its file. Start over, once.
        log("server refused the range; downloading from the start url=" + url);
        if (auto cleared = start_over(); !cleared) return std::unexpected(cleared.error());
        continue;
      }
      bool too_slow = false;
      if (response) {
        failure = "Download failed with status " + response->status_text() + " for " + url;
        transient = response->status >= 500 && response->status <= 599;
      } else {
        failure = std::move(response.error().text);
        transient = response.error().transient;
        too_slow = response.error().too_slow;
      }
      // What was written stays: the next attempt, now or later, continues from it.
      if (auto stop = stop_failure(download_control().check(fetched_)); stop && !transient) {
        return std::unexpected(std::move(*stop));
      }
      if (!transient) return std::unexpected(failure);
      // Progress earns the retries back, but not a drip below the minimum rate.
      if (done > at_start && !too_slow) {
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

  // Set when what the server sent must not be continued: it is removed whole.
  [[nodiscard]] bool discard() const { return discard_; }

 private:
  bool discard_ = false;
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

// Continues the bytes at `data` until they are the whole archive; `discard` tells a download that
// must not be continued (a whole chunked archive that failed its digest, a server that sent more than
// the declared size or ranges it was not asked for) from every other failure.
std::expected<void, Failure> continue_fetch(const ReleaseArtifact& artifact, const std::filesystem::path& data,
                                            const std::filesystem::path& sidecar, const http::Options& options,
                                            const RetryPolicy& retry, const FetchHooks& hooks, bool& discard) {
  if (auto made = platform::create_directories(data.parent_path()); !made) return made;
  auto file = platform::open_read_write(data);
  if (!file) return std::unexpected(file.error());
  auto size = platform::seek(*file, 0, platform::SeekFrom::end);
  if (!size) return std::unexpected(size.error());
  // Bytes without a sidecar were never known to be good (the sidecar is written before the first
  // byte); a sidecar that does not read strictly means starting over as well.
  const bool had_sidecar = platform::path_exists(sidecar);
  std::optional<Sidecar> loaded = had_sidecar ? load_sidecar(sidecar) : std::nullopt;
  if (!loaded) {
    if (had_sidecar && hooks.log) hooks.log("partial download state unreadable; downloading from the start");
    *size = 0;
  }
  Sidecar state = loaded.value_or(Sidecar{});
  Resumer resumer(sidecar, *file, state, options, retry, hooks);
  // A whole archive that was complete is not fetched again: the install checks its digest before
  // use. (Chunks are read back and checked below, so a complete chunked one fetches nothing either.)
  const bool one_piece = !artifact.chunks || artifact.chunks->empty();
  if (one_piece && state.complete && *size > 0 && (!artifact.size || *size == *artifact.size)) {
    resumer.log("game archive already downloaded (" + std::to_string(*size) + " bytes); checking it again");
    if (hooks.progress) {
      hooks.progress->expect(*size);
      hooks.progress->set_bytes(*size);
    }
    return {};
  }
  state.complete = false;
  const auto finished = [&]() -> std::expected<void, Failure> {
    state.complete = true;
    if (auto saved = save_sidecar(sidecar, state); !saved) return std::unexpected(saved.error());
    return {};
  };

  if (one_piece) {
    std::uint64_t done = *size;
    state.chunk_bytes.clear();
    if (artifact.size && done > *artifact.size) done = 0;
    if (auto cut = platform::truncate_to(*file, done); !cut) return cut;
    if (done > 0 && artifact.size && done == *artifact.size) return finished();
    if (done > 0) resumer.log("resuming game archive download at " + std::to_string(done) + " bytes");
    if (hooks.progress) hooks.progress->set_bytes(done);
    std::optional<Sha256> no_piece;
    auto fetched = resumer.fetch(artifact.url, 0, done, state.validator, true, no_piece, true, artifact.size);
    if (!fetched) {
      discard = resumer.discard();
      return std::unexpected(fetched.error());
    }
    return finished();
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
    auto written = resumer.fetch(chunk.url, size_so_far, 0, validator, false, piece, false, chunk.size);
    if (!written) {
      discard = resumer.discard();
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
    discard = true;
    return std::unexpected(
        Failure(ErrorCode::checksum_mismatch, "Downloaded game archive failed checksum verification."));
  }
  return finished();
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

PartialDownload::Removed PartialDownload::discard_others() const {
  std::vector<std::filesystem::path> others;
  std::error_code error;
  std::filesystem::directory_iterator entries(data_.parent_path(), error);
  for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
    if (entries->path() != data_ && entries->path() != sidecar_) others.push_back(entries->path());
  }
  Removed removed;
  for (const auto& path : others) {
    // Sizes from the directory entry, links not followed; nothing is opened just to be counted.
    std::error_code size_error;
    const auto status = std::filesystem::symlink_status(path, size_error);
    std::uint64_t bytes = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path, size_error) : 0;
    if (size_error) bytes = 0;
    if (platform::remove_all(path)) {
      ++removed.files;
      removed.bytes += bytes;
    }
  }
  return removed;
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
  bool discard_all_of_it = false;
  auto fetched = continue_fetch(artifact_, data_, sidecar_, options, retry, hooks, discard_all_of_it);
  if (fetched) {
    state_ = State::complete;
    return {};
  }
  // Nothing of a canceled download, or of a whole that is not the release's, is continued later.
  if (fetched.error().code == ErrorCode::canceled || discard_all_of_it) {
    discard();
  } else {
    state_ = platform::path_exists(sidecar_) ? State::partial : State::empty;
  }
  return fetched;
}

}  // namespace korva::install
