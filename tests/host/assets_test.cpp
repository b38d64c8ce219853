/*
 * Checks how embedded files are named, looked up and unpacked: content types by extension, request
 * paths from raw targets, the order of fallbacks in serve, and the errors for missing pages and
 * bad Brotli data. The fixture compresses sample files into its own vectors and builds
 * EmbeddedAssets from them, so a test adds its files first, then calls index and queries the
 * result. The plain Brotli tests share the compress helper but need no fixture.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <vector>

#include "host/assets.hpp"

namespace korva::host {
namespace {

std::string compress(const std::string& bytes) {
  // Room for the encoder's worst case plus 16 spare bytes. The size variable goes in as that
  // capacity and comes back as the bytes written, so the resize below trims the unused tail.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small embedded table, built the way the build step builds the real one.
class EmbeddedAssetsTest : public ::testing::Test {
 protected:
  void add(std::string path, std::string bytes) {
    paths_.push_back(std::move(path));
    blobs_.push_back(compress(bytes));
    sizes_.push_back(bytes.size());
  }
  EmbeddedAssets index() {
    entries_.clear();
    // Entries are made only here, after the adds, so none exists while the vectors can still grow
    // and move their strings.
    for (std::size_t i = 0; i < paths_.size(); ++i) entries_.push_back({paths_[i], blobs_[i], sizes_[i]});
    return EmbeddedAssets(entries_);
  }

  std::vector<std::string> paths_;
  std::vector<std::string> blobs_;
  std::vector<std::size_t> sizes_;
  std::vector<AssetEntry> entries_;
};

TEST(ContentTypeTest, FollowsTheExtension) {
  // Upper-case .PNG still matches. Only the last extension counts, so .tar.gz is unknown, and dots
  // in a folder name are not an extension.
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-BrlSNp6u.js", "text/javascript; charset=utf-8"},
      {"/assets/index-COxsLfiu.css", "text/css; charset=utf-8"},
      {"/assets/shop/1/archer.PNG", "image/png"},
      {"/icon.svg", "image/svg+xml"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/manifest.json", "application/json"},
      {"/favicon.ico", "image/x-icon"},
      {"/LICENSE", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/dir.with.dots/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(RequestPathTest, DropsQueryAndFragmentAndDecodes) {
  // An escape without two hex digits, such as %zz or a final %4, stays as written instead of
  // failing the request.
  const struct {
    const char* raw;
    const char* path;
  } cases[] = {
      {"", "/"},
      {"/", "/"},
      {"/index.html?v=2", "/index.html"},
      {"/lobbies#top", "/lobbies"},
      {"/assets/a%20b.png", "/assets/a b.png"},
      {"/bad%zzescape", "/bad%zzescape"},
      {"/trailing%4", "/trailing%4"},
  };
  for (const auto& [raw, path] : cases) EXPECT_EQ(request_path_of(raw), path) << raw;
}

TEST_F(EmbeddedAssetsTest, ServesExactPathsThenHtmlThenTheIndexPage) {
  add("/index.html", "<html>app</html>");
  add("/about.html", "<html>about</html>");
  add("/assets/app.js", "console.log(1)");
  // The length is given because the data ends in two zero bytes; built from the bare literal, the
  // string would stop after 8.
  add("/assets/art.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  const auto assets = index();

  // /lobbies/42 has neither an exact entry nor an .html one, so it gets the index page. Matching
  // is case-sensitive: /ABOUT does not find about.html.
  const struct {
    const char* request;
    const char* served;
    const char* type;
  } cases[] = {
      {"/assets/app.js", "/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/art.png", "/assets/art.png", "image/png"},
      {"/about", "/about.html", "text/html; charset=utf-8"},
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"/lobbies/42", "/index.html", "text/html; charset=utf-8"},
      {"/assets/missing.js", "/index.html", "text/html; charset=utf-8"},
      {"/ABOUT", "/index.html", "text/html; charset=utf-8"},
  };
  for (const auto& [request, served, type] : cases) {
    const auto asset = assets.serve(request);
    ASSERT_TRUE(asset) << request << ": " << asset.error();
    EXPECT_EQ(asset->path, served) << request;
    EXPECT_EQ(asset->content_type, type) << request;
  }
  EXPECT_EQ(assets.serve("/about")->bytes, "<html>about</html>");
  EXPECT_EQ(assets.serve("/assets/art.png")->bytes, std::string("\x89PNG\r\n\x1a\n\0\0", 10));
}

TEST_F(EmbeddedAssetsTest, WithoutAnIndexPageUnknownPathsFail) {
  add("/assets/app.js", "x");
  const auto assets = index();
  const auto asset = assets.serve("/nowhere");
  ASSERT_FALSE(asset);
  EXPECT_EQ(asset.error(), "no embedded page for /nowhere");
}

TEST(BrotliTest, RoundTripsLargeAndEmptyInputs) {
  std::string large;
  // The largest product, 199999 * 7919, is about 1.58 billion and still fits a 32-bit int.
  for (int i = 0; i < 200000; ++i) large += static_cast<char>('a' + (i * 7919) % 26);
  for (const std::string& original : {large, std::string()}) {
    const auto back = brotli_decompress(compress(original), original.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, original);
  }
}

TEST(BrotliTest, TruncatedOrMislabelledDataFails) {
  const std::string packed = compress("hello, Korva");
  const std::string truncated = packed.substr(0, packed.size() - 2);
  // The text is 12 bytes long. A cut stream, a declared size too small (5) or too large (40), and
  // bytes that are no stream must all give the same error.
  for (const auto& [bytes, size] :
       {std::pair{truncated, std::size_t{12}}, std::pair{packed, std::size_t{5}}, std::pair{packed, std::size_t{40}},
        std::pair{std::string("nope"), std::size_t{4}}}) {
    const auto back = brotli_decompress(bytes, size);
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error(), "embedded asset is corrupt");
  }
}

}  // namespace
}  // namespace korva::host
