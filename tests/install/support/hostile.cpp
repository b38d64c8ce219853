/*
 * Unpacks a table of archives one by one and checks after each that the folder beside staging is
 * unchanged. The fixture creates staging and outside as siblings; expect_contained rebuilds
 * staging for every case but leaves outside shared between them. The caller must first put a file
 * "secret" with the text "secret" into outside, since the fixture leaves it empty.
 */
#include "support/hostile.hpp"

#include <gtest/gtest.h>

#include "install/extract.hpp"

namespace korva::test {
namespace fs = std::filesystem;

void StagingTest::SetUp() {
  TempDataTest::SetUp();
  staging_ = root_ / "staging";
  outside_ = root_ / "outside";
  fs::create_directories(staging_);
  fs::create_directories(outside_);
}

void expect_contained(const std::vector<Hostile>& cases, const fs::path& archive_dir, const fs::path& staging,
                      const fs::path& outside, const std::function<void(const std::string& label)>& after_each) {
  for (const auto& item : cases) {
    fs::remove_all(staging);
    fs::create_directories(staging);
    const fs::path archive = archive_dir / ("archive." + item.format);
    write_file(archive, make_archive(item.format, item.entries));
    const auto done = install::extract_game_archive(item.format, archive, staging);
    if (item.error.empty()) {
      EXPECT_TRUE(done) << item.label << ": " << done.error();
    } else {
      // A failed ASSERT returns from this function, so the remaining cases are not run. It also
      // guards the next line, which needs a result that holds an error.
      ASSERT_FALSE(done) << item.label;
      EXPECT_NE(done.error().find(item.error), std::string::npos) << item.label << ": " << done.error();
    }
    if (!item.kept.empty()) {
      EXPECT_TRUE(fs::exists(staging / item.kept)) << item.label;
    }
    std::vector<std::string> names;
    for (const auto& found : fs::directory_iterator(outside)) names.push_back(found.path().filename().string());
    // A file that escaped adds a name to this list, and a deleted "secret" empties it. The content
    // check after it catches a write that went through a link and kept the name.
    EXPECT_EQ(names, std::vector<std::string>{"secret"}) << item.label;
    EXPECT_EQ(read_file(outside / "secret"), "secret") << item.label;
    if (after_each) after_each(item.label);
  }
}

}  // namespace korva::test
