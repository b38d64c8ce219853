#pragma once
// The release manifest as the service sends it, read with exact type rules, and the two values the
// installer takes from it: which artifact is installed and its archive format.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korva::install {

// The platform word of this launcher's game builds.
inline constexpr std::string_view kPlatform = "windows";

struct ReleaseArtifactChunk {
  std::uint32_t index = 0;
  std::string url;
  std::string sha256;
  std::optional<std::uint64_t> size;  // the chunk's size in bytes, when the service names it
};

struct ReleaseArtifact {
  std::string platform;
  std::string kind;
  std::string url;
  std::string sha256;
  std::optional<std::string> archive_format;
  std::optional<std::vector<ReleaseArtifactChunk>> chunks;
  std::optional<std::uint64_t> size;  // the archive's size in bytes, when the service names it
};

struct ReleaseManifest {
  std::string game_version;
  std::vector<ReleaseArtifact> artifacts;
};

// Reads the manifest; the error names the key concerned ("artifacts[0].chunks[1].index: ...").
std::expected<ReleaseManifest, std::string> decode_release_manifest(const nlohmann::json& value);

// The first artifact of kind "game" for "windows", or "No game artifact for windows".
std::expected<ReleaseArtifact, std::string> select_game_artifact(const ReleaseManifest& manifest);

// archiveFormat when given, else "tar.gz".
std::string archive_format_of(const ReleaseArtifact& artifact);

}  // namespace korva::install
