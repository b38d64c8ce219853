// The build step's own output: a folder embedded by korva-embed-assets and linked with .incbin.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "host/assets.hpp"
#include "support/temp_env.hpp"

namespace korva::host {
namespace {

namespace fs = std::filesystem;
const fs::path kSite = KORVA_TEST_EMBED_SITE;

TEST(EmbeddedTableTest, HoldsEveryFileByteForByte) {
  const auto table = embedded_asset_table();
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(kSite)) {
    if (!entry.is_regular_file()) continue;
    // Appended, not "/" + string: GCC 12 at -O3 warns falsely (-Wrestrict) about that form.
    std::string path = "/";
    path += fs::relative(entry.path(), kSite).generic_string();
    on_disk.insert(std::move(path));
  }
  std::set<std::string> embedded;
  for (const auto& entry : table) embedded.insert(std::string(entry.path));
  EXPECT_EQ(embedded, on_disk);

  const EmbeddedAssets index(table);
  for (const auto& path : on_disk) {
    const auto served = index.serve(path);
    ASSERT_TRUE(served) << path << ": " << served.error();
    EXPECT_EQ(served->path, path);
    EXPECT_EQ(served->bytes, test::read_file(kSite / path.substr(1))) << path;
  }
}

TEST(EmbeddedTableTest, FallbacksWorkOnTheRealTable) {
  const EmbeddedAssets index(embedded_asset_table());
  EXPECT_EQ(index.serve("/nested/deeper/settings")->path, "/nested/deeper/settings.html");
  EXPECT_EQ(index.serve("/lobbies/7")->path, "/index.html");
  EXPECT_EQ(index.serve("/assets/icon.png")->content_type, "image/png");
}

}  // namespace
}  // namespace korva::host
