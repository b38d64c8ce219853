/*
 * Checks UTF-8 validation, the conversion between UTF-8 text and paths, the reading of environment
 * variables, and the helpers for trimming and parsing numbers. Much of it is tables of input and
 * expected answer. Path conversion is tested in memory first and then with real files, where the
 * names also pass through the file system.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/env.hpp"
#include "platform/file_io.hpp"
#include "platform/files.hpp"
#include "platform/utf8.hpp"
#include "support/temp_env.hpp"
#include "util/text.hpp"

namespace korva {
namespace {

TEST(Utf8, ValidityTable) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"C:\\Users\\näme\\✓\\𝄞", true},
      {"\xff", false},
      {"\xc0\xaf", false},          // overlong "/"
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe2\x9c", false},          // truncated
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(platform::is_valid_utf8(bytes), valid) << bytes;
}

// Names as a player's folder or a game archive may carry them; each must come back byte for byte,
// and a joined path must split where the text had its separator.
TEST(Utf8, PathsRoundTripTheirText) {
  const char* const names[] = {"", "plain.txt", "café", "Ünïcödé Spiele", "日本語のゲーム", "𝄞 clef", "a b/ç d/é.bin"};
  for (const char* name : names) {
    EXPECT_EQ(platform::path_to_utf8(platform::path_from_utf8(name)), name) << name;
  }
  // Joining converted parts must give a path that splits again at the same place, with the
  // accented letter intact and the dot kept in the extension.
  const auto joined = platform::path_from_utf8("Spiele") / platform::path_from_utf8("café.pak");
  EXPECT_EQ(platform::path_to_utf8(joined.filename()), "café.pak");
  EXPECT_EQ(platform::path_to_utf8(joined.parent_path()), "Spiele");
  EXPECT_EQ(platform::path_to_utf8(joined.extension()), ".pak");
}

// The names survive a trip through the file system: what is created under a name is found under it.
TEST(Utf8, NonAsciiNamesSurviveTheFileSystem) {
  // The random suffix keeps runs on the same machine out of each other's folder, so the listing
  // below holds only this run's files.
  const auto root = std::filesystem::temp_directory_path() / ("korva-utf8-" + std::to_string(std::random_device{}()));
  ASSERT_TRUE(platform::create_directories(root));
  const std::string names[] = {"café", "日本語", "𝄞"};
  for (const auto& name : names) {
    // Each file contains its own name, so the loop below can check that an entry found in the
    // listing opens the file created under that name.
    ASSERT_TRUE(platform::replace_file(root / platform::path_from_utf8(name), name)) << name;
  }
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    found.push_back(platform::path_to_utf8(entry.path().filename()));
    EXPECT_EQ(platform::read_small_file(entry.path(), 64), found.back());
  }
  // Directory order is unspecified, so both lists are sorted before they are compared.
  std::ranges::sort(found);
  std::vector<std::string> expected(std::begin(names), std::end(names));
  std::ranges::sort(expected);
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(platform::remove_all(root));
}

#ifndef _WIN32  // the POSIX variables and byte strings; Windows has its own cases
TEST(Env, NonUtf8ValueCountsAsAbsent) {
  test::ScopedEnv env;
  env.set("KORVA_TEST_VALUE", "ok ✓");
  EXPECT_EQ(platform::env_var("KORVA_TEST_VALUE"), "ok ✓");
  // A value that is not valid UTF-8 reads like an unset variable. An empty value is different: it
  // is present and reads as "".
  env.set("KORVA_TEST_VALUE", "bad \xff");
  EXPECT_EQ(platform::env_var("KORVA_TEST_VALUE"), std::nullopt);
  env.set("KORVA_TEST_VALUE", "");
  EXPECT_EQ(platform::env_var("KORVA_TEST_VALUE"), "");
  env.unset("KORVA_TEST_VALUE");
  EXPECT_EQ(platform::env_var("KORVA_TEST_VALUE"), std::nullopt);
}

TEST(Env, LocalDataFolderFollowsXdgThenHome) {
  test::ScopedEnv env;
  env.set("XDG_DATA_HOME", "/xdg/data");
  env.set("HOME", "/home/ann");
  EXPECT_EQ(platform::local_app_data_dir(), std::filesystem::path("/xdg/data"));
  env.unset("XDG_DATA_HOME");
  EXPECT_EQ(platform::local_app_data_dir(), std::filesystem::path("/home/ann/.local/share"));
  // A relative XDG_DATA_HOME is ignored, so the answer falls back to HOME just as when the
  // variable is unset. With neither variable there is an error, not a guessed folder.
  env.set("XDG_DATA_HOME", "relative/not/allowed");
  EXPECT_EQ(platform::local_app_data_dir(), std::filesystem::path("/home/ann/.local/share"));
  env.unset("XDG_DATA_HOME");
  env.unset("HOME");
  EXPECT_EQ(platform::local_app_data_dir(), std::unexpected(std::string("unknown path")));
}
#endif

TEST(Text, TrimAndNumberTables) {
  EXPECT_EQ(util::trim("  \t x y \n"), "x y");
  // Trimming covers Unicode spaces too, here the no-break, ideographic and em space, each of which
  // takes several bytes in UTF-8.
  EXPECT_EQ(util::trim("\u00a0\u3000word\u2003"), "word");
  EXPECT_TRUE(util::is_blank(" \u2028 "));
  EXPECT_FALSE(util::is_blank(" . "));

  struct Case {
    const char* text;
    std::optional<int> value;
  };
  // Blanks around the number and a single sign are accepted; blanks inside, a second sign or a
  // fraction are not. 2147483647 is the largest 32-bit value, so 2147483648 must give no value
  // instead of wrapping round. The smallest is written as -2147483647 - 1 because 2147483648 alone
  // does not fit an int.
  const Case cases[] = {
      {"7", 7},
      {"+7", 7},
      {"-4", -4},
      {" 12 ", 12},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1 2", std::nullopt},
      {"1.5", std::nullopt},
      {"abc", std::nullopt},
      {"+-1", std::nullopt},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(util::parse_i32(text), value) << text;
}

}  // namespace
}  // namespace korva
