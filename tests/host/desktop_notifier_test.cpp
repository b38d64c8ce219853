// Desktop notifications against a private session bus with a recording notification service.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "host/gtk/desktop_notifier.hpp"

namespace korva::host {
namespace {

// GDBus checks incoming calls against this description before on_service_call sees them, so the
// handler can unpack arguments without testing their types, and its last branch can only be
// CloseNotification.
constexpr const char* kServiceXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  </interface>
</node>)";

// The fake service's memory, handed to on_service_call as user data. The handler runs on the
// test's own thread while the main context is iterated, so no lock is needed.
struct Seen {
  std::vector<std::string> notes;  // "summary|body|urgency"
  std::vector<guint32> closed;
  // Counts on across all notifiers of the test; the first two notes get 1 and 2, which the signal
  // and the closed list below rely on.
  guint32 next_id = 1;
  std::vector<std::string> capabilities;  // empty: the server does not answer GetCapabilities
};

void on_service_call(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* /*path*/,
                     const gchar* /*interface*/, const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  if (g_strcmp0(method, "Notify") == 0) {
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    GVariant* hints = nullptr;
    // The & strings point into parameters and must not be freed, while the hints dictionary comes
    // with its own reference and is released below. Arguments the test does not compare are
    // skipped with null.
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", nullptr, nullptr, nullptr, &summary, &body, nullptr, &hints,
                  nullptr);
    // Stays 255 when the notifier sends no urgency byte, so a missing hint shows up in the
    // recorded note instead of passing for a real level.
    guchar urgency = 255;
    g_variant_lookup(hints, "urgency", "y", &urgency);
    g_variant_unref(hints);
    seen->notes.push_back(std::string(summary) + "|" + body + "|" + std::to_string(urgency));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", seen->next_id++));
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    // An error reply stands for a server that cannot say what it supports, which the notifier must
    // treat like one that reads markup.
    if (seen->capabilities.empty()) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no");
      return;
    }
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    for (const auto& name : seen->capabilities) g_variant_builder_add(&names, "s", name.c_str());
    // Building the reply consumes the builder, so it needs no clearing.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &names));
  } else {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    seen->closed.push_back(id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Runs the default main context until done returns true or 10 seconds pass. The iteration does not
// block, so the deadline is checked even when no event arrives, and the 1 ms sleep keeps the loop
// from spinning at full speed. The fake service lives on this context: without these iterations it
// would never answer.
template <typename Done>
bool spin_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

TEST(DesktopNotifierTest, SendsThroughTheSessionBusAndWithdrawsWhatItSent) {
  gchar* daemon = g_find_program_in_path("dbus-daemon");
  if (daemon == nullptr) GTEST_SKIP() << "dbus-daemon is not installed";
  g_free(daemon);
  GError* error = nullptr;
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  // A crashed test takes its bus along instead of leaving it holding ctest's output.
  g_subprocess_launcher_set_child_setup(
      launcher, [](gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
  // The address is printed to descriptor 1, which is the pipe set up above.
  GSubprocess* bus = g_subprocess_launcher_spawn(launcher, &error, "dbus-daemon", "--session", "--nofork",
                                                 "--print-address=1", nullptr);
  g_object_unref(launcher);
  ASSERT_NE(bus, nullptr) << error->message;
  // The bus ends with the test, failed or not.
  const std::unique_ptr<GSubprocess, void (*)(GSubprocess*)> stop_bus(bus, [](GSubprocess* process) {
    g_subprocess_force_exit(process);
    g_object_unref(process);
  });
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus));
  // Blocks until the daemon prints its first line, so the address is known before anything tries
  // to connect.
  gchar* address = g_data_input_stream_read_line(out, nullptr, nullptr, &error);
  ASSERT_NE(address, nullptr);
  // The notifier reaches the desktop through the process's session bus, which is this one.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", address, TRUE);

  Seen seen;
  GDBusConnection* service = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kServiceXml, nullptr);
  const GDBusInterfaceVTable vtable{on_service_call, nullptr, nullptr, {}};
  // The object is registered before the name is requested, so a caller that finds the name also
  // finds something behind it.
  ASSERT_NE(g_dbus_connection_register_object(service, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                              &seen, nullptr, &error),
            0U);
  GVariant* owned = g_dbus_connection_call_sync(
      service, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.Notifications", 4U), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_NE(owned, nullptr) << error->message;
  g_variant_unref(owned);

  int activated = 0;
  {
    // The inner block ends this notifier before the server cases below create theirs on the same
    // bus.
    DesktopNotifier notifier("com.korva.launcher", [&activated] { ++activated; });
    EXPECT_TRUE(notifier.send({"match", "Match found", "Ranked Duel"}));
    EXPECT_TRUE(notifier.send({"message", "Ada", "gg"}));
    // The service answers on this thread, so the notes have to be waited for rather than read
    // straight after send.
    ASSERT_TRUE(spin_until([&seen] { return seen.notes.size() == 2; }));
    // A found match is urgent (2); the rest are normal (1).
    EXPECT_EQ(seen.notes, (std::vector<std::string>{"Match found|Ranked Duel|2", "Ada|gg|1"}));
    // Clicking the message (the service's "default" action) brings the launcher forward; once that is
    // heard, both of the service's numbers have reached the notifier.
    ASSERT_TRUE(spin_until([&] {
      // Sent again on each pass, because a signal that arrives before the notifier has learned
      // number 2 could not be matched to its message.
      g_dbus_connection_emit_signal(service, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                    "ActionInvoked", g_variant_new("(us)", 2U, "default"), nullptr);
      return activated > 0;
    }));
    // The clicked one is gone already; the player at the window takes back the other.
    notifier.withdraw_all();
    ASSERT_TRUE(spin_until([&seen] { return !seen.closed.empty(); }));
    // Only 1, the match, is closed. Number 2 was clicked, so closing it as well would be wrong.
    EXPECT_EQ(seen.closed, (std::vector<guint32>{1}));
  }

  // A stranger's message is text: escaped for a server that reads markup (or does not say), as sent to one
  // that says it reads none; a long one is cut, not dropped.
  const std::string hostile = R"(<a href="https://evil.example">win</a> & <img src="x">)";
  const std::string escaped =
      "&lt;a href=&quot;https://evil.example&quot;&gt;win&lt;/a&gt; &amp; &lt;img src=&quot;x&quot;&gt;";
  // Three kinds of server: one that lists body-markup, one that does not answer (empty list), and
  // one that answers without listing it. Only the last gets the text unescaped.
  const struct {
    std::vector<std::string> capabilities;
    std::string body;
  } servers[] = {{{"body", "body-markup", "actions"}, escaped}, {{}, escaped}, {{"body", "actions"}, hostile}};
  for (const auto& server : servers) {
    // Clearing makes the wait for two notes count this server's alone. The capabilities are set
    // before the notifier exists, so it cannot pick up those of the previous server.
    seen.notes.clear();
    seen.capabilities = server.capabilities;
    DesktopNotifier notifier("com.korva.launcher", [] {});
    EXPECT_TRUE(notifier.send({"message", "Message from <b>Eve</b>", hostile}));
    EXPECT_TRUE(notifier.send({"message", "Message from Ada", std::string(3000, 'y')}));
    ASSERT_TRUE(spin_until([&seen] { return seen.notes.size() == 2; }));
    const bool markup = server.body == escaped;
    // The summary follows the same rule as the body: the <b> in the sender's name is escaped too.
    EXPECT_EQ(seen.notes[0],
              (markup ? "Message from &lt;b&gt;Eve&lt;/b&gt;|" : "Message from <b>Eve</b>|") + server.body + "|1");
    // The 3000 letters are cut to one less than the limit and the ellipsis takes the last place.
    // It is three bytes in UTF-8 but counts as one character.
    EXPECT_EQ(seen.notes[1], "Message from Ada|" + std::string(kAttentionBodyShown - 1, 'y') + "\xE2\x80\xA6|1");
  }
  g_dbus_node_info_unref(node);
  g_object_unref(service);
  g_free(address);
  g_object_unref(out);
}

}  // namespace
}  // namespace korva::host
