// The session in the system's keyring: the host row against a real keyring daemon on a private session bus,
// and against a bus where no keyring answers.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/thread_executor.hpp"
#include "host/host_commands.hpp"

namespace korva::host {
namespace {

// A session bus of the test's own, with no service folders: nothing is started on demand, so a keyring
// answers only when the test starts one.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>)";

class NoUpdater final : public UpdaterPort {
 public:
  bridge::CommandResult check() override { return nlohmann::json(nullptr); }
  bridge::CommandResult download_and_install() override { return nlohmann::json(nullptr); }
};

class NoAttention final : public AttentionPort {
 public:
  bridge::CommandResult request(const AttentionAlert&) override { return nlohmann::json(nullptr); }
};

using Process = std::unique_ptr<GSubprocess, void (*)(GSubprocess*)>;

// Starts a daemon whose home, runtime and data folders all lie under the test's own folder, so the
// keyring it creates stays apart from that of the user running the tests. A failed start is
// reported here and gives an empty Process, which callers check with get().
Process spawn(const std::vector<std::string>& argv, GSubprocessFlags flags, const std::filesystem::path& home) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
  // A crashed test takes its daemons along instead of leaving them holding ctest's output.
  g_subprocess_launcher_set_child_setup(
      launcher, [](gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
  g_subprocess_launcher_setenv(launcher, "HOME", home.c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", (home / "run").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", (home / "data").c_str(), TRUE);
  // The pointers borrow from argv, which outlives the call, and the null at the end marks where
  // the list stops.
  std::vector<const gchar*> args;
  for (const auto& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
  g_object_unref(launcher);
  if (process == nullptr) {
    ADD_FAILURE() << argv.front() << ": " << error->message;
    g_clear_error(&error);
  }
  return {process, [](GSubprocess* p) {
            if (p == nullptr) return;
            g_subprocess_force_exit(p);
            // Waiting after the kill means the process is gone before TearDown deletes the folder
            // it was using.
            g_subprocess_wait(p, nullptr, nullptr);
            g_object_unref(p);
          }};
}

class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without both programs the test is skipped. home_ is then still empty, so TearDown has
    // nothing to remove.
    for (const char* program : {"dbus-daemon", "gnome-keyring-daemon"}) {
      gchar* found = g_find_program_in_path(program);
      if (found == nullptr) GTEST_SKIP() << program << " is not installed";
      g_free(found);
    }
    // The process id and the clock reading together keep parallel or repeated runs from sharing a
    // folder.
    home_ = std::filesystem::temp_directory_path() /
            ("korva-keyring-" + std::to_string(::getpid()) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(home_ / "run");
    // A runtime folder is expected to be open to its owner alone.
    std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
    // The temporary stream closes at the end of this statement, so the configuration is written
    // out before the bus daemon reads it.
    std::ofstream(home_ / "bus.conf") << kBusConfig;
    bus_ =
        spawn({"dbus-daemon", "--config-file=" + (home_ / "bus.conf").string(), "--nofork", "--print-address=1"},
              static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), home_);
    ASSERT_NE(bus_.get(), nullptr);
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus_.get()));
    // Blocks until the daemon has printed its address.
    gchar* address = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    ASSERT_NE(address, nullptr);
    address_ = address;
    g_free(address);
    // The process's session bus (libsecret's too) is this one; it is read once, at the first call.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
    bind_host_commands(table_, updater_, attention_);
  }

  void TearDown() override {
    // The keyring goes first because it is a client of the bus, and the folder last because both
    // daemons use it. The error code keeps a failed removal from throwing out of TearDown.
    keyring_.reset();
    bus_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // A keyring daemon on the test's bus with its default collection unlocked, as after a desktop sign-in.
  void start_keyring() {
    keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                     static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                   G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                     home_);
    ASSERT_NE(keyring_.get(), nullptr);
    GOutputStream* in = g_subprocess_get_stdin_pipe(keyring_.get());
    // The daemon takes the unlock password from standard input. The 10 bytes are the whole text
    // without a line break, and closing the stream marks its end.
    g_output_stream_write_all(in, "korva-test", 10, nullptr, nullptr, nullptr);
    g_output_stream_close(in, nullptr, nullptr);
    // A connection of its own, opened by address, used only to ask the bus about the keyring and
    // dropped afterwards.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool owned = false;
    // A started process is not yet a ready one, so the bus is asked every 50 ms, for up to 20
    // seconds, whether the secrets name has an owner. A failed call counts as not yet.
    while (!owned && std::chrono::steady_clock::now() < deadline) {
      GVariant* answer =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (answer != nullptr) {
        gboolean has = FALSE;
        g_variant_get(answer, "(b)", &has);
        g_variant_unref(answer);
        owned = has == TRUE;
      }
      if (!owned) g_usleep(50'000);
    }
    g_object_unref(bus);
    ASSERT_TRUE(owned) << "the keyring daemon did not come up on the test's bus";
  }

  // Runs the session row in its two steps: prepare checks the arguments and returns the work as a
  // callable, and only calling that does the work. A refusal from prepare is turned into an
  // invalid_args failure, so tests see both kinds of error through one result.
  bridge::CommandResult session(const nlohmann::json& args) {
    const auto* row = table_.find(bridge::kSessionKeyring);
    auto body = row->prepare(app_, args);
    if (!body) return std::unexpected(util::Failure(util::ErrorCode::invalid_args, body.error()));
    return (*body)();
  }

  std::filesystem::path home_;
  std::string address_;
  // Process has a function pointer as its deleter and so needs one from the start. Assigning the
  // result of spawn replaces the pointer and the deleter together.
  Process bus_{nullptr, [](GSubprocess*) {}};
  Process keyring_{nullptr, [](GSubprocess*) {}};
  bridge::CommandTable table_ = bridge::CommandTable::standard();
  NoUpdater updater_;
  NoAttention attention_;
  // Declared before app_, which is built from it and must be destroyed first.
  app::ThreadExecutor executor_;
  app::AppHandle app_{executor_};
};

TEST_F(KeyringTest, KeepsReplacesAndClearsTheSessionInTheSecretService) {
  start_keyring();
  // A missing session reads as a null token, not as an error. If the read failed or had no token
  // field, value() or at() would throw and fail the test.
  const auto token = [](const bridge::CommandResult& read) { return read.value().at("token"); };
  EXPECT_EQ(token(session({{"op", "read"}})), nullptr);
  ASSERT_TRUE(session({{"op", "write"}, {"token", "tok-1"}}));
  EXPECT_EQ(token(session({{"op", "read"}})), "tok-1");
  // A new sign-in replaces the entry; it never adds a second one.
  ASSERT_TRUE(session({{"op", "write"}, {"token", "tok-2 \xc3\xa9"}}));
  // The two escaped bytes are one accented letter in UTF-8, so this also shows that text beyond
  // ASCII comes back unchanged.
  EXPECT_EQ(token(session({{"op", "read"}})), "tok-2 \xc3\xa9");
  ASSERT_TRUE(session({{"op", "clear"}}));
  EXPECT_EQ(token(session({{"op", "read"}})), nullptr);
  EXPECT_TRUE(session({{"op", "clear"}})) << "clearing what is not there is no error";
}

TEST_F(KeyringTest, RefusesArgumentsItDoesNotKnowBeforeTouchingTheKeyring) {
  // No keyring is started here. A case that got past the checks would fail as unavailable, like in
  // the next test, so invalid_args shows that the arguments were refused first. 4097 is one byte
  // over the limit, and an array instead of an object gets the same answer as a wrong op.
  const struct {
    nlohmann::json args;
    const char* error;
  } refused[] = {
      {nlohmann::json::array(), "session op must be a string"},
      {{{"op", 1}}, "session op must be a string"},
      {{{"op", "steal"}}, "session op must be one of read, write, clear"},
      {{{"op", "write"}}, "session token must be text of 1 to 4096 bytes"},
      {{{"op", "write"}, {"token", ""}}, "session token must be text of 1 to 4096 bytes"},
      {{{"op", "write"}, {"token", std::string(4097, 't')}}, "session token must be text of 1 to 4096 bytes"},
  };
  for (const auto& [args, error] : refused) {
    const auto result = session(args);
    ASSERT_FALSE(result) << args.dump();
    EXPECT_EQ(result.error().code, util::ErrorCode::invalid_args) << args.dump();
    EXPECT_EQ(result.error().text, error);
  }
}

TEST_F(KeyringTest, AnswersUnavailableWhereNoKeyringAnswers) {
  // The bus is running but nobody owns the secrets name, and both reading and writing must say so.
  for (const auto& args : {nlohmann::json{{"op", "read"}}, nlohmann::json{{"op", "write"}, {"token", "tok"}}}) {
    const auto result = session(args);
    ASSERT_FALSE(result) << args.dump();
    EXPECT_EQ(result.error().code, util::ErrorCode::unavailable) << result.error();
    // Only the beginning is compared, since the rest of the text gives the underlying cause.
    EXPECT_TRUE(result.error().text.starts_with("Sign-in cannot be remembered on this computer: ")) << result.error();
  }
}

}  // namespace
}  // namespace korva::host
