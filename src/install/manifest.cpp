/*
 * Turns a parsed JSON release manifest into typed records and picks from them the artifact to
 * install and its archive format. Decoding runs from the outside in: the manifest decodes its
 * artifacts and an artifact its chunks, with the JSON path passed down so that an error can name
 * its place. At each level the value must first be an object, then hold its required keys, and
 * only then are the fields read, because the reads rely on both checks. The first failure ends the
 * whole decode and is returned as text. Selection and the format default work on the finished
 * records alone.
 */
#include "install/manifest.hpp"

#include <limits>

#include "util/json_reason.hpp"

namespace korva::install {
namespace {

using nlohmann::json;
using util::invalid_type_reason;

// A failure at a key: "path: reason", so every message names where it happened.
std::string at(const std::string& path, const std::string& reason) {
  // The root has an empty path, so its errors carry no prefix: a manifest without artifacts gives
  // just "missing field `artifacts`".
  return path.empty() ? reason : path + ": " + reason;
}

// No dot is put before a key at the root: "url" under "artifacts[0]" gives "artifacts[0].url", but
// "gameVersion" under the empty path stays "gameVersion".
std::string child(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Positions count from zero in array order; for a chunk this is its place in the list, not its own
// index field.
std::string element(const std::string& path, std::size_t position) {
  return path + "[" + std::to_string(position) + "]";
}

// Must come before the key checks: contains() answers false on a non-object, which would report a
// wrong type as a missing field.
std::expected<void, std::string> require_object(const json& value, const std::string& path, std::string_view record) {
  if (value.is_object()) return {};
  return std::unexpected(at(path, invalid_type_reason(value, "struct " + std::string(record))));
}

// Reports the first absent key in the order listed. Keys not listed are let through, and a key
// holding null counts as present, so it fails later as a wrong type.
std::expected<void, std::string> require_keys(const json& value, const std::string& path,
                                              std::initializer_list<std::string_view> keys) {
  for (const auto key : keys) {
    if (!value.contains(std::string(key))) {
      return std::unexpected(at(path, "missing field `" + std::string(key) + "`"));
    }
  }
  return {};
}

// The key must already be known to exist, since at() throws on an absent one instead of returning
// an error.
std::expected<std::string, std::string> text(const json& object, std::string_view key, const std::string& path) {
  const json& value = object.at(std::string(key));
  if (!value.is_string()) return std::unexpected(at(child(path, key), invalid_type_reason(value, "a string")));
  return value.get<std::string>();
}

// No URL can carry a NUL; the HTTP client would fetch the text cut short at it.
std::expected<void, std::string> require_no_nul(const std::string& url, const std::string& path) {
  if (url.find('\0') == std::string::npos) return {};
  return std::unexpected(at(child(path, "url"), "invalid value: a URL cannot contain a NUL character"));
}

// Accepts 0 to 4294967295. The JSON library stores signed and unsigned integers apart, so both are
// range-checked before narrowing; -1 or 4294967296 falls through to the last return, while 1.0 is
// a float and is refused as a wrong type.
std::expected<std::uint32_t, std::string> chunk_index(const json& value, const std::string& path) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0 && number <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(number);
  } else {
    return std::unexpected(at(path, invalid_type_reason(value, "u32")));
  }
  return std::unexpected(at(path, "invalid value: integer `" + value.dump() + "`, expected u32"));
}

std::expected<ReleaseArtifactChunk, std::string> decode_chunk(const json& value, const std::string& path) {
  if (auto ok = require_object(value, path, "ReleaseArtifactChunk"); !ok) return std::unexpected(ok.error());
  if (auto ok = require_keys(value, path, {"index", "url", "sha256"}); !ok) return std::unexpected(ok.error());
  ReleaseArtifactChunk chunk;
  auto index = chunk_index(value.at("index"), child(path, "index"));
  if (!index) return std::unexpected(index.error());
  chunk.index = *index;
  auto url = text(value, "url", path);
  if (!url) return std::unexpected(url.error());
  if (auto clean = require_no_nul(*url, path); !clean) return std::unexpected(clean.error());
  chunk.url = std::move(*url);
  auto sha256 = text(value, "sha256", path);
  if (!sha256) return std::unexpected(sha256.error());
  chunk.sha256 = std::move(*sha256);
  // Like the artifact's size: a bound on what the chunk's server may send, ignored when not a count.
  if (const auto size = value.find("size"); size != value.end() && size->is_number_unsigned()) {
    chunk.size = size->get<std::uint64_t>();
  }
  return chunk;
}

std::expected<ReleaseArtifact, std::string> decode_artifact(const json& value, const std::string& path) {
  if (auto ok = require_object(value, path, "ReleaseArtifact"); !ok) return std::unexpected(ok.error());
  if (auto ok = require_keys(value, path, {"platform", "kind", "url", "sha256"}); !ok) {
    return std::unexpected(ok.error());
  }
  ReleaseArtifact artifact;
  // The order of this table decides which wrongly typed field is reported first.
  for (auto [key, member] :
       {std::pair{"platform", &ReleaseArtifact::platform}, std::pair{"kind", &ReleaseArtifact::kind},
        std::pair{"url", &ReleaseArtifact::url}, std::pair{"sha256", &ReleaseArtifact::sha256}}) {
    auto field = text(value, key, path);
    if (!field) return std::unexpected(field.error());
    artifact.*member = std::move(*field);
  }
  if (auto clean = require_no_nul(artifact.url, path); !clean) return std::unexpected(clean.error());
  // Null stands for absent in the two optional keys.
  if (const auto format = value.find("archiveFormat"); format != value.end() && !format->is_null()) {
    if (!format->is_string()) {
      return std::unexpected(at(child(path, "archiveFormat"), invalid_type_reason(*format, "a string")));
    }
    artifact.archive_format = format->get<std::string>();
  }
  // An empty array still sets the optional; the download then treats it like an absent list and
  // fetches the artifact's own URL. Chunks keep the manifest's order here and are sorted by index
  // only when downloaded.
  if (const auto chunks = value.find("chunks"); chunks != value.end() && !chunks->is_null()) {
    const std::string chunks_path = child(path, "chunks");
    if (!chunks->is_array()) return std::unexpected(at(chunks_path, invalid_type_reason(*chunks, "a sequence")));
    std::vector<ReleaseArtifactChunk> list;
    list.reserve(chunks->size());
    for (std::size_t position = 0; position < chunks->size(); ++position) {
      auto chunk = decode_chunk((*chunks)[position], element(chunks_path, position));
      if (!chunk) return std::unexpected(chunk.error());
      list.push_back(std::move(*chunk));
    }
    artifact.chunks = std::move(list);
  }
  // The service may name the archive's size: it informs progress and the free-space check and bounds
  // what the server may send; a value that is not a byte count is ignored rather than refused.
  if (const auto size = value.find("size"); size != value.end() && size->is_number_unsigned()) {
    artifact.size = size->get<std::uint64_t>();
  }
  return artifact;
}

}  // namespace

std::expected<ReleaseManifest, std::string> decode_release_manifest(const json& value) {
  const std::string path;
  if (auto ok = require_object(value, path, "ReleaseManifest"); !ok) return std::unexpected(ok.error());
  if (auto ok = require_keys(value, path, {"gameVersion", "artifacts"}); !ok) return std::unexpected(ok.error());
  ReleaseManifest manifest;
  auto version = text(value, "gameVersion", path);
  if (!version) return std::unexpected(version.error());
  manifest.game_version = std::move(*version);
  const json& artifacts = value.at("artifacts");
  if (!artifacts.is_array()) {
    return std::unexpected(at("artifacts", invalid_type_reason(artifacts, "a sequence")));
  }
  // Every artifact has to decode, including those for other platforms: one malformed entry refuses
  // the whole manifest.
  for (std::size_t position = 0; position < artifacts.size(); ++position) {
    auto artifact = decode_artifact(artifacts[position], element("artifacts", position));
    if (!artifact) return std::unexpected(artifact.error());
    manifest.artifacts.push_back(std::move(*artifact));
  }
  return manifest;
}

// Both words are compared exactly, case included, and when several artifacts match the earliest in
// the manifest wins. The result is a copy, so it may outlive the manifest.
std::expected<ReleaseArtifact, std::string> select_game_artifact(const ReleaseManifest& manifest) {
  for (const auto& artifact : manifest.artifacts) {
    if (artifact.kind == "game" && artifact.platform == kPlatform) return artifact;
  }
  return std::unexpected("No game artifact for " + std::string(kPlatform));
}

// An explicit null was decoded as absent, so it gets the default too.
std::string archive_format_of(const ReleaseArtifact& artifact) { return artifact.archive_format.value_or("tar.gz"); }

}  // namespace korva::install
