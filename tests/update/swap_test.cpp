#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/windows_command_line.hpp"
#include "support/temp_env.hpp"
#include "update/swap.hpp"

namespace korva::update {
namespace {

namespace fs = std::filesystem;

class ReplacedFilesTest : public test::TempDataTest {
 protected:
  fs::path make(const std::string& name) {
    const fs::path path = root_ / "program" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << name;
    return path;
  }
};

// The installer keeps NAME.old beside each file it replaced; only those are the launcher's to remove.
TEST_F(ReplacedFilesTest, RemovesOnlyTheBackupsOfFilesThatAreThere) {
  make("korva-launcher.exe");
  make("korva-launcher.exe.old");
  make("WebView2Loader.dll");
  make("WebView2Loader.dll.old");
  make("korva-launcher.exe.new");  // an installer may still be waiting to swap it in
  make("notes.txt.old");           // no notes.txt: not a backup of ours
  fs::create_directories(root_ / "program" / "cache");
  fs::create_directories(root_ / "program" / "cache.old");

  EXPECT_EQ(remove_replaced_files(root_ / "program"), 2U);
  EXPECT_FALSE(fs::exists(root_ / "program" / "korva-launcher.exe.old"));
  EXPECT_FALSE(fs::exists(root_ / "program" / "WebView2Loader.dll.old"));
  for (const char* kept :
       {"korva-launcher.exe", "WebView2Loader.dll", "korva-launcher.exe.new", "notes.txt.old", "cache.old"}) {
    EXPECT_TRUE(fs::exists(root_ / "program" / kept)) << kept;
  }
  EXPECT_EQ(remove_replaced_files(root_ / "program"), 0U);
  EXPECT_EQ(remove_replaced_files(root_ / "missing"), 0U);
}

// The installer takes everything after "/TARGET=" as the path, dropping the closing quote a path
// with spaces gets; so the target has to be the last argument.
TEST(InstallerArgumentsTest, TargetIsTheLastArgumentOfTheCommandLine) {
  const auto line = platform::windows_command_line(
      R"(C:\Users\A B\AppData\Local\com.korva.launcher\updates\update-1\korva-launcher-installer.exe)",
      windows_installer_arguments(R"(C:\Users\A B\AppData\Local\Programs\Korva\korva-launcher.exe)", 4242));
  ASSERT_TRUE(line);
  EXPECT_TRUE(
      line->ends_with(R"( /S /UPDATE=4242 "/TARGET=C:\Users\A B\AppData\Local\Programs\Korva\korva-launcher.exe")"))
      << *line;
}

}  // namespace
}  // namespace korva::update
