#include "game/location.hpp"
#include "support/temp_env.hpp"

namespace korva::game {
namespace {

namespace fs = std::filesystem;
using test::TempDataTest;

TEST(DevBuild, KorvaBuildsDevBelowTheRepository) {
  struct Case {
    fs::path repository;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"/repo", "/repo/Korva/Builds/Dev/Korva.exe"},
      {"", "./Korva/Builds/Dev/Korva.exe"},
  };
  for (const auto& [repository, expected] : cases) EXPECT_EQ(dev_build_executable(repository), expected) << repository;
#ifndef _WIN32  // Wine sees the build machine's paths under another drive
  EXPECT_TRUE(fs::exists(repository_root() / "CMakeLists.txt")) << repository_root();
#endif
}

TEST_F(TempDataTest, LocationTable) {
  const fs::path installed_dir = launcher_dir() / "game";
  const fs::path custom_dir = root_ / "custom";
  const fs::path dev = dev_build_executable(repository_root());

  // Neither variable, nothing installed: the development build.
  EXPECT_EQ(resolve_game_dir(app_), installed_dir);
  EXPECT_EQ(resolve_game_executable(app_), dev);

  // Installed game; a directory named Korva.exe counts as existing.
  fs::create_directories(installed_dir / "Korva.exe");
  EXPECT_EQ(resolve_game_executable(app_), installed_dir / "Korva.exe");
  EXPECT_TRUE(require_game_executable(installed_dir / "Korva.exe"));

  // KORVA_GAME_DIR without Korva.exe falls through to the development build.
  env_.set("KORVA_GAME_DIR", custom_dir.string());
  EXPECT_EQ(resolve_game_dir(app_), custom_dir);
  EXPECT_EQ(resolve_game_executable(app_), dev);
  test::write_file(custom_dir / "Korva.exe", "game");
  EXPECT_EQ(resolve_game_executable(app_), custom_dir / "Korva.exe");

  // KORVA_GAME_EXECUTABLE wins, unchecked; an empty value is an empty path that does not exist.
  env_.set("KORVA_GAME_EXECUTABLE", (root_ / "nowhere.exe").string());
  EXPECT_EQ(resolve_game_executable(app_), root_ / "nowhere.exe");
  env_.set("KORVA_GAME_EXECUTABLE", "");
  EXPECT_EQ(resolve_game_executable(app_), fs::path());
  EXPECT_FALSE(require_game_executable(fs::path()));

#ifndef _WIN32  // Windows keeps UTF-16 text, where the bytes cannot be written
  // A value that is not UTF-8 counts as absent.
  env_.set("KORVA_GAME_EXECUTABLE", "\xff");
  EXPECT_EQ(resolve_game_executable(app_), custom_dir / "Korva.exe");
#endif
}

#ifndef _WIN32  // Windows always has its known folder
TEST_F(TempDataTest, GameDirNeedsTheDataFolderOnlyWithoutTheVariable) {
  env_.unset("XDG_DATA_HOME");
  env_.unset("HOME");
  EXPECT_EQ(resolve_game_dir(app_), std::unexpected(std::string("unknown path")));
  EXPECT_EQ(resolve_game_executable(app_), dev_build_executable(repository_root()));
  env_.set("KORVA_GAME_DIR", "relative/game");
  EXPECT_EQ(resolve_game_dir(app_), fs::path("relative/game"));
}
#endif

TEST(RequireGameExecutable, NotFoundMessage) {
  EXPECT_EQ(require_game_executable("/no/such/Korva.exe").error(),
            "Korva game executable not found at " + test::native_path("/no/such/Korva.exe") +
                ". Build the Unity client or set KORVA_GAME_EXECUTABLE.");
}

TEST(WorkingDirectory, ParentOrCurrent) {
  EXPECT_EQ(working_directory_of("/games/korva/Korva.exe"), fs::path("/games/korva"));
  EXPECT_EQ(working_directory_of("Korva.exe"), fs::path("."));
}

}  // namespace
}  // namespace korva::game
