// Links every platform entry point into one Windows program, so a missing system library or an
// unwritten function fails the build. Run (under Windows or Wine) it prints what each call answered:
//   korva-platform-check.exe                     the folders, an error text, the executable
//   korva-platform-check.exe <scratch> [keep]    every file, lock, socket and process call in a new
//                                                scratch folder, removed afterwards unless "keep"
//   korva-platform-check.exe <scratch> <http url> ...and hands the address to the system browser
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/disk_space.hpp"
#include "platform/env.hpp"
#include "platform/external.hpp"
#include "platform/file_io.hpp"
#include "platform/file_lock.hpp"
#include "platform/files.hpp"
#include "platform/locale.hpp"
#include "platform/net.hpp"
#include "platform/os_error.hpp"
#include "platform/private_files.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "platform/utf8.hpp"

namespace p = korva::platform;

namespace {

// The spawned copy: writes the arguments it was given, as Windows split them, one per line.
int echo_arguments() {
  // Element 0 is the program, 1 is --echo, 2 the file to write, and the arguments under test start
  // at 3. Splitting the raw command line again gets them as wide text, without a detour through
  // argv's narrow encoding.
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count < 3) return 2;
  std::string text;
  for (int i = 3; i < count; ++i) text += p::path_to_utf8(arguments[i]) + "\n";
  // The file must be opened before LocalFree, because arguments[2] points into the block that call
  // releases.
  auto file = p::open_write_truncate(arguments[2]);
  ::LocalFree(arguments);
  std::printf("child ran\n");
  return file && p::write_all(*file, text) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first so that the copy spawned near the end of main echoes and exits instead of running
  // the checks, and spawning, again.
  if (argc > 1 && std::string(argv[1]) == "--echo") return echo_arguments();
  p::use_environment_locale();
  // A named object, so it lasts until main returns; an unnamed temporary would be gone by the next
  // statement.
  const p::ScopedUtf8Conversions utf8;
  std::printf("LOCALAPPDATA: %s\n", p::env_var("LOCALAPPDATA").value_or("(absent)").c_str());
  const auto data = p::local_app_data_dir();
  std::printf("local app data: %s\n", data ? p::display_path(*data).c_str() : data.error().c_str());
  const auto log_base = p::startup_log_base_dir();
  std::printf("start-up log base: %s\n", log_base ? p::display_path(*log_base).c_str() : "(none)");
  std::printf("error 2: %s\n", p::os_error_text(2).c_str());
  const auto self = p::current_executable_path();
  std::printf("executable: %s\n", self ? p::display_path(*self).c_str() : self.error().c_str());
  if (argc < 2) return 0;

  // With a scratch folder named, every file call runs once there.
  const auto root = p::path_from_utf8(argv[1]);
  // The two escaped bytes are é in UTF-8, so the round trip shows whether non-ASCII text survives
  // the conversion to and from Windows' wide strings.
  p::set_env_var("KORVA_PLATFORM_CHECK", "caf\xC3\xA9");
  std::printf("env round trip: %s\n", p::env_var("KORVA_PLATFORM_CHECK").value_or("(absent)").c_str());
  // Takes any result that tests as a bool and has a string error. It prints and carries on, so a
  // failed call shows in the output and not in the exit code.
  auto report = [](const char* what, const auto& result) {
    std::printf("%s: %s\n", what, result ? "ok" : result.error().c_str());
  };
  report("create_directories", p::create_directories(root / p::path_from_utf8("caf\xC3\xA9/a")));
  auto private_dir = p::make_private_dir(root, "private-");
  report("make_private_dir", private_dir);
  if (private_dir) {
    report("write_new_private_file", p::write_new_private_file(*private_dir / "secret", "s", false));
    report("read_file_bounded", p::read_file_bounded(*private_dir / "secret", 16));
  }
  {
    auto log = p::open_append(root / "log.txt");
    report("open_append", log);
    // write_once answers with a plain truth value and no error text, so it is printed as 1 or 0
    // instead of going through report.
    if (log) std::printf("write_once: %d\n", p::write_once(*log, "line\n") ? 1 : 0);
  }
  {
    // The inner scope ends the file object before data.bin is read and replaced by path below.
    auto file = p::open_write_truncate(root / "data.bin");
    report("open_write_truncate", file);
    if (file) {
      report("write_all", p::write_all(*file, "0123456789"));
      // Cuts the ten bytes to "0123", which is what the reads of data.bin below find.
      report("truncate_to", p::truncate_to(*file, 4));
      report("seek", p::seek(*file, 0, p::SeekFrom::end));
      // Comes after the write and the truncation, since either would move the modified time again.
      report("set_modified_time", p::set_modified_time(*file, 1700000000));
    }
  }
  report("read_small_file", p::read_small_file(root / "data.bin", 100));
  {
    auto file = p::open_read(root / "data.bin");
    char buffer[8];
    if (file) report("read_some", p::read_some(*file, buffer));
  }
  report("replace_file", p::replace_file(root / "data.bin", "new"));
  {
    // new.txt is the target of the time, link and canonical path calls below, so those depend on
    // this step.
    auto created = p::create_new_file(root / "new.txt", false);
    report("create_new_file", created);
    if (created) report("make_read_only", p::make_read_only(*created));
  }
  report("set_modified_time (path)", p::set_modified_time(root / "new.txt", 0));
  report("make_hard_link", p::make_hard_link(root / "new.txt", root / "hard.txt"));
  // The target is relative and resolves against the link's own folder. Windows may refuse symbolic
  // links to an account without the privilege or developer mode, in which case read_link has
  // nothing to read either.
  report("make_symlink", p::make_symlink("new.txt", root / "link.txt", false));
  report("read_link", p::read_link(root / "link.txt"));
  std::printf("entry_kind: %d\n", static_cast<int>(p::entry_kind(root / "link.txt")));
  report("canonical_path", p::canonical_path(root / "new.txt"));
  report("make_directory", p::make_directory(root / "dir"));
  report("rename_path", p::rename_path(root / "dir", root / "dir2"));
  // Removes one of two names for the same file; new.txt keeps the content.
  report("remove_entry", p::remove_entry(root / "hard.txt"));
  report("free_disk_bytes", p::free_disk_bytes(root));
  std::printf("exists: %d %d\n", p::path_exists(root) ? 1 : 0, p::is_directory(root) ? 1 : 0);
  {
    // held has to stay alive while the second attempt runs, which is why both share a scope. Its
    // report says ok even for a refused lock, because it tests the outer result and not the lock
    // inside.
    auto held = p::ExclusiveFileLock::try_acquire(root / "lock");
    report("lock", held);
    auto second = p::ExclusiveFileLock::try_acquire(root / "lock");
    // Three outcomes: an error from the call itself, a lock that was granted, or an empty value
    // meaning that someone else holds it. The last is the expected one.
    std::printf("second lock while held: %s\n",
                !second ? second.error().c_str() : *second ? "TAKEN (wrong)" : "refused");
  }
  {
    // The scope above has ended and with it the first lock, so this attempt should succeed.
    auto again = p::ExclusiveFileLock::try_acquire(root / "lock");
    std::printf("lock after release: %s\n", again && *again ? "taken" : "NOT TAKEN (wrong)");
  }
  report("thread", p::run_on_sized_thread(1 << 20, [] {}));
  const auto addresses = p::resolve_socket_addresses("127.0.0.1:1");
  std::printf("resolve: %zu, connect: %d\n", addresses.size(),
              !addresses.empty() && p::tcp_connect(addresses.front(), std::chrono::milliseconds(150)) ? 1 : 0);
  // Port 0 lets the system pick a free port, which listener->port() then reports for the
  // connection below.
  auto listener = p::TcpListener::bind("127.0.0.1:0");
  report("listen", listener);
  if (listener) {
    const auto own = p::resolve_socket_addresses("127.0.0.1:" + std::to_string(listener->port()));
    // The system completes the connection from the listen backlog, so this succeeds before
    // drain_pending has run.
    std::printf("connect to own listener: %d\n",
                !own.empty() && p::tcp_connect(own.front(), std::chrono::milliseconds(150)) ? 1 : 0);
    listener->drain_pending();
  }
  if (self) {
    // A real child reads every element back exactly, and its output lands in our file only.
    const std::vector<std::string> tricky = {"", "a b", "q\"", "tail\\", "\\\"x\\", "caf\xC3\xA9 \xF0\x9D\x84\x9E"};
    const auto echoed = root / "echoed.txt";
    auto output = p::open_append(root / "child-out.txt");
    p::SpawnRequest request;
    request.program = *self;
    request.arguments = {"--echo", p::path_to_utf8(echoed)};
    // Windows passes a process one command-line string, so the spawner must quote and the child
    // must split. Empty text, spaces, quotes and backslashes before a closing quote are the cases
    // where the two can disagree.
    request.arguments.insert(request.arguments.end(), tricky.begin(), tricky.end());
    request.working_directory = root;
    // The request holds a pointer to output, which must therefore outlive the spawn call.
    if (output) request.standard_output = &*output;
    report("spawn", p::spawn_detached(request));
    std::string expected;
    for (const auto& argument : tricky) expected += argument + "\n";
    std::string got;
    // The child is detached and not waited for, so its file is polled for up to 100 times 50 ms,
    // five seconds. Comparing the whole text also covers a file that is still absent or half
    // written.
    for (int wait = 0; wait < 100 && got != expected; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      got = p::read_small_file(echoed, 4096).value_or("");
    }
    std::printf("spawn round trip: %s\n", got == expected ? "ok" : ("MISMATCH: " + got).c_str());
    std::printf("child output: %s\n", p::read_small_file(root / "child-out.txt", 4096).value_or("(none)").c_str());
  }
  // The second argument is either an address or "keep"; with an address the scratch folder is
  // still removed below.
  if (argc > 2 && std::string(argv[2]).starts_with("http")) {
    report("open_in_system_browser", p::open_in_system_browser(argv[2]));
  }
  if (argc > 2 && std::string(argv[2]) == "keep") return 0;
  // Deletes the folder named on the command line itself, along with whatever it held before the
  // run, so name a new one.
  report("remove_all", p::remove_all(root));
  return 0;
}
