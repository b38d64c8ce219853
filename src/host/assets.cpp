/*
 * Serves the interface from compressed entries held in memory. A request path is looked up in a
 * sorted index with page fallbacks, and the chosen entry is decompressed on each call and paired
 * with a content type. request_path_of prepares raw request text for that lookup, since the index
 * holds plain paths without query or escapes.
 */
#include "host/assets.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>

namespace korva::host {
namespace {

// Keys are lowercase and include the dot, because content_type_for lowers the extension before
// comparing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kContentTypes{{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain; charset=utf-8"},
    {".wasm", "application/wasm"},
}};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  // Only the last path segment is searched for a dot, so "/v1.2/readme" has no extension, while
  // "/app.min.JS" gives ".js".
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string extension;
    for (char c : name.substr(dot)) extension.push_back(lower(c));
    for (const auto& [known, type] : kContentTypes) {
      if (known == extension) return type;
    }
  }
  return "application/octet-stream";
}

std::string request_path_of(std::string_view path_and_query) {
  // The query is cut off before decoding, so an escaped "%3F" stays in the path as a question
  // mark.
  const auto end = path_and_query.find_first_of("?#");
  const auto raw = path_and_query.substr(0, end);
  std::string path;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // An incomplete or non-hex escape is copied unchanged. For "%2F" the digits give 2 * 16 + 15 =
    // 47, the code of "/".
    if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2])));
      i += 2;
    } else {
      path.push_back(raw[i]);
    }
  }
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

std::expected<std::string, std::string> brotli_decompress(std::string_view compressed, std::size_t size) {
  std::string out(size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t decoded = size;
  const auto result =
      BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()), &decoded,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  // The size check also catches a stream that decodes cleanly but is shorter than the entry says.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != size) {
    return std::unexpected(std::string("embedded asset is corrupt"));
  }
  return out;
}

// Copies the entries but not the text they view, so the underlying data must outlive this object.
// The sort is what makes the binary search in find valid.
EmbeddedAssets::EmbeddedAssets(std::span<const AssetEntry> entries) : entries_(entries.begin(), entries.end()) {
  std::ranges::sort(entries_, {}, &AssetEntry::path);
}

const AssetEntry* EmbeddedAssets::find(std::string_view path) const {
  const auto it = std::ranges::lower_bound(entries_, path, {}, &AssetEntry::path);
  return (it != entries_.end() && it->path == path) ? &*it : nullptr;
}

const AssetEntry* EmbeddedAssets::resolve(std::string_view request_path) const {
  if (const auto* exact = find(request_path)) return exact;
  // "/lobby" finds "/lobby.html" here. The pointer refers to the index, not to the temporary
  // string.
  if (const auto* page = find(std::string(request_path) + ".html")) return page;
  return find("/index.html");
}

std::expected<ServedAsset, std::string> EmbeddedAssets::serve(std::string_view request_path) const {
  const AssetEntry* entry = resolve(request_path);
  if (entry == nullptr) return std::unexpected(std::string("no embedded page for ") + std::string(request_path));
  auto bytes = brotli_decompress(entry->compressed, entry->size);
  if (!bytes) return std::unexpected(bytes.error());
  // The type comes from the entry that answered, so "/lobby" served from "/lobby.html" is sent as
  // HTML.
  return ServedAsset{std::string(entry->path), std::string(content_type_for(entry->path)), std::move(*bytes)};
}

}  // namespace korva::host
