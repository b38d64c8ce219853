/*
 * Checks panics in two ways. Inside the test process panic() throws a PanicUnwind that can be
 * caught and inspected; in a child program nothing catches it, so the process must record it in
 * the startup log and exit with 101. PanicChildTest starts that child with a mode word and then
 * reads the log it left in the fixture's folder.
 */
#include <cstdlib>
#include <regex>

#include "logs/panic.hpp"
#include "support/temp_env.hpp"

namespace korva {
namespace {

using test::TempDataTest;

TEST(PanicFormat, WithAndWithoutPayload) {
  // The colon after the column appears only when a payload follows; without one the message ends
  // at the column number.
  EXPECT_EQ(format_panic_message({"src\\main.cpp", 12, 5, "boom"}), "panic: panicked at src\\main.cpp:12:5:\nboom");
  EXPECT_EQ(format_panic_message({"src/a.cpp", 1, 2, std::nullopt}), "panic: panicked at src/a.cpp:1:2");
}

TEST(PanicUnwinding, CarriesTheCallersLocation) {
  // The panic call stands two lines below this one, so the offset must change if a line is added
  // or removed between them.
  const auto line = std::source_location::current().line() + 2;
  try {
    panic("inside a test");
  } catch (const PanicUnwind& fault) {
    EXPECT_EQ(fault.info.file, "tests/logs/panic_test.cpp");
    EXPECT_EQ(fault.info.line, line);
    EXPECT_EQ(fault.info.payload, "inside a test");
  }
}

class PanicChildTest : public TempDataTest {
 protected:
  // Runs the panic child with the given mode; answers its exit status.
  int run_child(const std::string& mode) {
    test::write_file(root_ / "empty", "");
    return test::run_shell(
        test::redirected_command(KORVA_TEST_PANIC_CHILD, mode, root_ / "empty", root_ / "out.txt", root_ / "err.txt"));
  }
  [[nodiscard]] std::string startup_log() const { return test::read_file(logs_dir() / "korva-launcher-startup.log"); }
};

TEST_F(PanicChildTest, MainThreadPanicsAreRecordedAndExitWith101) {
  struct Case {
    std::string mode;
    std::string pattern;
  };
  // The "thread" case expects <unknown>:0:0 because the escaping exception is an ordinary one that
  // carries no source location. The other patterns accept any line and column, so edits to the
  // child do not break them.
  const std::vector<Case> cases = {
      {"payload", R"(panic: panicked at tests/support/panic_child\.cpp:\d+:\d+:\nthe payload text\n)"},
      {"no-payload", R"(panic: panicked at tests/support/panic_child\.cpp:\d+:\d+\n)"},
      {"check", R"(panic: panicked at tests/support/panic_child\.cpp:\d+:\d+:\nassertion failed: 1 \+ 1 == 3\n)"},
      {"thread", R"(panic: panicked at <unknown>:0:0:\nuncaught exception: escaped from a worker\n)"},
  };
  for (const auto& [mode, pattern] : cases) {
    // regex_match compares the whole file, so records left by the previous mode would make the
    // next one fail. Each log must hold exactly a start record and a panic record.
    std::filesystem::remove_all(logs_dir());
    EXPECT_EQ(run_child(mode), 101) << mode;
    const auto log = startup_log();
    EXPECT_TRUE(std::regex_match(log, std::regex(R"(\[\d+\] process starting\n\[\d+\] )" + pattern))) << mode << ":\n"
                                                                                                      << log;
  }
}

TEST_F(PanicChildTest, CleanRunWritesOnlyTheStart) {
  EXPECT_EQ(run_child("none"), 0);
  EXPECT_EQ(test::log_messages(startup_log()), std::vector<std::string>{"process starting"});
}

}  // namespace
}  // namespace korva
