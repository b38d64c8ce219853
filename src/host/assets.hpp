#pragma once
// The interface's files carried inside the executable, Brotli-compressed, and how requests find them.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korva::host {

struct AssetEntry {
  std::string_view path;        // request path, starting with "/"
  std::string_view compressed;  // Brotli stream
  std::size_t size = 0;         // bytes once decompressed
};

struct ServedAsset {
  std::string path;  // the entry that answered, after fallbacks
  std::string content_type;
  std::string bytes;
};

// The table the build linked in; empty in programs built without it.
std::span<const AssetEntry> embedded_asset_table();

// Content type from the file extension; unknown extensions are served as octet streams.
std::string_view content_type_for(std::string_view path);

// The path part of a request, without query or fragment, percent-decoded; "/" when empty.
std::string request_path_of(std::string_view path_and_query);

std::expected<std::string, std::string> brotli_decompress(std::string_view compressed, std::size_t size);

// The interface as the window serves it: the embedded table indexed by request path.
class EmbeddedAssets {
 public:
  explicit EmbeddedAssets(std::span<const AssetEntry> entries);

  // Exact path, then path + ".html", then "/index.html"; none when even that is missing.
  [[nodiscard]] const AssetEntry* resolve(std::string_view request_path) const;

  // The resolved entry decompressed, with its content type.
  [[nodiscard]] std::expected<ServedAsset, std::string> serve(std::string_view request_path) const;

  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  [[nodiscard]] const AssetEntry* find(std::string_view path) const;
  std::vector<AssetEntry> entries_;  // sorted by path
};

}  // namespace korva::host
