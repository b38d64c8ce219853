// The WebKitGTK backend: one GTK window with one web view serving the app from a custom scheme.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <memory>

#include "host/gtk/desktop_notifier.hpp"
#include "host/gtk/gtk_executor.hpp"
#include "host/page_bridge.hpp"
#include "host/page_events.hpp"
#include "host/web_view.hpp"

namespace korva::host {
namespace {

// run() spells this name again in the signal detail "script-message-with-reply-received::korva";
// change one without the other and page messages no longer reach on_script_message.
constexpr const char* kMessageHandler = "korva";
// How often a game is looked at when the kernel cannot hand out a process descriptor.
constexpr guint kGamePollSeconds = 2;
// The hidden page gives back its painted surfaces within a couple of seconds; trim after that.
constexpr guint kTrimDelaySeconds = 3;

class GtkBackend;
// Context of one poll timer. The timer's destroy notify in game_started deletes it, so
// on_game_poll must not.
struct GamePoll {
  GtkBackend* backend;
  pid_t pid;
};

// Signal handlers and timers hold this object as a raw pointer, so it has to outlive the main loop
// that run() enters. Call init() first, then run(), which stores the spec and hooks before it
// creates the view whose callbacks read them.
class GtkBackend final : public WebViewBackend {
 public:
  std::expected<void, std::string> init() override {
    // The checking variant returns false without a display, where plain gtk_init would end the
    // process, so the caller gets an error it can report.
    if (!gtk_init_check(nullptr, nullptr)) {
      return std::unexpected(std::string("failed to initialize GTK (is a display available?)"));
    }
    executor_ = std::make_unique<GtkExecutor>();
    return {};
  }

  // Valid once init() has succeeded; until then executor_ is null and this would dereference it.
  app::Executor& executor() override { return *executor_; }

  std::expected<void, std::string> run(const WindowSpec& spec, HostHooks hooks) override;

  void push_event(std::string_view name, const nlohmann::ordered_json& value) override {
    // An event raised before run() has created the view is dropped, not queued.
    if (view_ == nullptr) return;
    const gchar* uri = webkit_web_view_get_uri(view_);
    // Checked again for every event, against the address the view shows at that moment.
    if (uri == nullptr || !may_hear_events(uri, app_origin())) return;
    const std::string script = page_event_script(name, value);
    // The call returns before the script has run, and with no callback its result is not looked
    // at. The null world name runs it in the page's own script world.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  void game_started(std::uint32_t pid) override;
  bool request_attention(const AttentionAlert& alert) override;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession* session, gpointer self);

  static gboolean on_game_exited(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_game_poll(gpointer data);
  static void on_window_activity(GObject* window, GParamSpec* spec, gpointer self);
  static gboolean on_trim(gpointer self);
  void game_ended();
  void step_back_if_needed();
  void step_back();
  void come_back();

  [[nodiscard]] std::string app_origin() const { return spec_.scheme + "://" + spec_.host; }
  void open_outside(const char* uri) const {
    if (uri != nullptr && is_web_address(uri)) hooks_.open_external(uri);
  }

  std::unique_ptr<GtkExecutor> executor_;
  WindowSpec spec_;
  HostHooks hooks_;
  WebKitWebView* view_ = nullptr;
  GtkWindow* window_ = nullptr;
  // Games with a live exit watch. With two running, the first exit leaves 1 and the page stays
  // hidden.
  int games_running_ = 0;
  bool stepped_back_ = false;
  // Id of the pending on_trim timer, 0 when there is none; it keeps a second timer from being
  // started.
  guint trim_source_ = 0;
  // Clicking a notification brings the window to the front.
  DesktopNotifier notifier_{std::string(app::kIdentifier), [this] {
                              if (window_ != nullptr) gtk_window_present(window_);
                            }};
};

bool GtkBackend::request_attention(const AttentionAlert& alert) {
  // False tells the caller nothing was raised: either there is no window yet or the player is
  // already looking at it.
  if (window_ == nullptr || gtk_window_is_active(window_) != FALSE) return false;
  // The taskbar marks the window until it becomes active again (on_window_activity clears it).
  gtk_window_set_urgency_hint(window_, TRUE);
  // The result is not needed: the urgency hint is already set, so the alert counts as shown even
  // without a notification service.
  notifier_.send(alert);
  return true;
}

void GtkBackend::game_started(std::uint32_t pid) {
  // A process descriptor turns readable when its process exits, so the main loop hears of the end
  // without polling.
  const auto fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0U));
  if (fd >= 0) {
    g_unix_fd_add(fd, G_IO_IN, on_game_exited, this);
  } else if (errno == ESRCH) {
    // Returns before the count goes up, since no watch exists that would bring it down again and
    // the page could stay hidden.
    return;  // already over
  } else {
    // Any other failure, such as a kernel without this call, falls back to looking at the pid
    // every two seconds.
    g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kGamePollSeconds, on_game_poll,
                               new GamePoll{this, static_cast<pid_t>(pid)},
                               [](gpointer poll) { delete static_cast<GamePoll*>(poll); });
  }
  // Reached with a watch in place, so this increment is paired with one later game_ended().
  ++games_running_;
  step_back_if_needed();
}

// GLib does not close a descriptor it watches, so the handler does. Removing the source as well
// makes this run once per game, which keeps games_running_ right.
gboolean GtkBackend::on_game_exited(gint fd, GIOCondition /*condition*/, gpointer self) {
  ::close(fd);
  static_cast<GtkBackend*>(self)->game_ended();
  return G_SOURCE_REMOVE;
}

gboolean GtkBackend::on_game_poll(gpointer data) {
  auto* poll = static_cast<GamePoll*>(data);
  // Signal 0 delivers nothing and just tests whether the pid exists. EPERM means it exists but may
  // not be signalled by us, so the game still counts as running.
  if (::kill(poll->pid, 0) == 0 || errno == EPERM) return G_SOURCE_CONTINUE;
  poll->backend->game_ended();
  return G_SOURCE_REMOVE;
}

void GtkBackend::game_ended() {
  if (games_running_ > 0) --games_running_;
  step_back_if_needed();
}

void GtkBackend::on_window_activity(GObject* /*window*/, GParamSpec* /*spec*/, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  // The player is back: the calls for attention have done their work.
  if (gtk_window_is_active(backend->window_) != FALSE) {
    gtk_window_set_urgency_hint(backend->window_, FALSE);
    backend->notifier_.withdraw_all();
  }
  // Runs for both directions of the change: losing focus during a game hides the page, regaining
  // it shows the page again.
  backend->step_back_if_needed();
}

// Steps back while a game runs and the player is elsewhere; comes back on the window or the game's end.
void GtkBackend::step_back_if_needed() {
  // Example: a game starts while the launcher is in front, so away is false. The player switches
  // to the game, away turns true and the page is hidden. The game exits, the count drops to 0 and
  // the page returns even if the window is still inactive.
  const bool away = games_running_ > 0 && window_ != nullptr && gtk_window_is_active(window_) == FALSE;
  // Acting only on a change means a second game started while the page is hidden does not clear
  // the cache again.
  if (away && !stepped_back_) {
    step_back();
  } else if (!away && stepped_back_) {
    come_back();
  }
}

void GtkBackend::step_back() {
  stepped_back_ = true;
  // A hidden page stops painting and animating, throttles its timers (the match watcher's 2.5 s still
  // fire) and lets the engine drop its painted surfaces; the window keeps its place.
  gtk_widget_hide(GTK_WIDGET(view_));
  WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(view_);
  // Names the memory cache alone, so what the page has stored on disk stays. The time span of 0
  // means entries of any age.
  webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr, nullptr);
  if (trim_source_ == 0) trim_source_ = g_timeout_add_seconds(kTrimDelaySeconds, on_trim, this);
}

void GtkBackend::come_back() {
  stepped_back_ = false;
  // A player back within three seconds cancels the trim; later than that, on_trim has already set
  // the id to 0.
  if (trim_source_ != 0) {
    g_source_remove(trim_source_);
    trim_source_ = 0;
  }
  gtk_widget_show(GTK_WIDGET(view_));
  // Hiding the view took the keyboard focus from it; without this, keys would not reach the page
  // until a click.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

gboolean GtkBackend::on_trim(gpointer self) {
  // Returning G_SOURCE_REMOVE destroys the timer, so its id must be forgotten or come_back() would
  // try to remove a source that no longer exists.
  static_cast<GtkBackend*>(self)->trim_source_ = 0;
  // Freed surfaces and caches go back to the system instead of staying in the allocator's arenas.
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

// Answers one request for an app file. Each path finishes the request exactly once, through fail
// or with a response; a path that did neither would leave the page waiting.
void GtkBackend::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string origin = backend->app_origin();
  auto fail = [request](const std::string& text) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  };
  if (origin_of(uri) != origin) {
    fail("unknown address " + uri);
    return;
  }
  auto asset = backend->hooks_.serve(request_path_of(std::string_view(uri).substr(origin.size())));
  if (!asset) {
    fail(asset.error());
    return;
  }
  const auto size = static_cast<gint64>(asset->bytes.size());
  // g_bytes_new copies the data, because WebKit may still be reading the stream after this
  // function has returned and the asset is gone.
  GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  // "text/html; charset=utf-8" becomes "text/html"; without a semicolon, find returns npos and the
  // whole string is kept.
  const std::string mime = asset->content_type.substr(0, asset->content_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean GtkBackend::on_script_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  std::string text;
  // Anything but a string leaves the text empty, yet is still passed on, so the page's call can be
  // answered.
  if (jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw != nullptr ? raw : "";
    g_free(raw);
  }
  const gchar* uri = webkit_web_view_get_uri(backend->view_);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  // The answer may come after this handler returns, so the reply and the script context are both
  // kept alive for the callback. The callback gives up both references, so on_message has to call
  // it exactly once: a second call would use released objects, and no call would leak them and
  // leave the page waiting.
  webkit_script_message_reply_ref(reply);
  backend->hooks_.on_message(text, uri != nullptr ? uri : "", [context, reply](const std::string& answer) {
    JSCValue* answer_value = jsc_value_new_string(context, answer.c_str());
    webkit_script_message_reply_return_value(reply, answer_value);
    g_object_unref(answer_value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
  // Tells WebKit the message is handled and its reply will follow, now or later.
  return TRUE;
}

gboolean GtkBackend::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  // Other decisions, such as those about a response, are left to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri != nullptr ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // New windows open in the system browser, which keeps no opener back into the launcher.
    backend->open_outside(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // about:srcdoc is the address of a frame whose content is written inline in its parent page; it
  // needs naming here because it is not under the app's scheme.
  if (origin_of(target) == backend->app_origin() || target == "about:srcdoc") {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // No frame ever leaves the app's origin; a clicked web link goes to the system browser instead.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    // Redirects and moves made by script are refused without opening a browser; a click is what
    // shows the player wanted the link.
    backend->open_outside(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* GtkBackend::on_create(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer self) {
  // Backstop: the launcher never opens a second web view.
  static_cast<GtkBackend*>(self)->open_outside(
      webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  // Null tells WebKit that no new view was made.
  return nullptr;
}

WebKitWebView* GtkBackend::on_automation_create_view(WebKitAutomationSession* /*session*/, gpointer self) {
  // Automation drives the window's existing view rather than a new one. WebKit requires that view
  // to have been created as controlled by automation, which run() does when spec_.automation is
  // set.
  return static_cast<GtkBackend*>(self)->view_;
}

void GtkBackend::on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  // The driver matches the capabilities it was asked for against this name.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, backend->spec_.application_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

// Builds from the inside out: context, content manager, view, window. Then it loads the start page
// and blocks in the main loop until the window is destroyed.
std::expected<void, std::string> GtkBackend::run(const WindowSpec& spec, HostHooks hooks) {
  spec_ = spec;
  hooks_ = std::move(hooks);

  WebKitWebContext* context = nullptr;
  // The page's data goes under data_dir, in "data" and "cache"; when data_dir is empty, WebKit
  // uses its default directories.
  if (!spec_.data_dir.empty()) {
    const std::string data = (spec_.data_dir / "data").string();
    const std::string cache = (spec_.data_dir / "cache").string();
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
  } else {
    context = webkit_web_context_new();
  }
  // The app is one local page: no back-forward or page caches worth keeping.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure so storage and fetch behave as on https; CORS-enabled so the service can allow our origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, spec_.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, spec_.scheme.c_str());
  // Must be in place before the first load, since the start address itself is served through
  // on_scheme_request.
  webkit_web_context_register_uri_scheme(context, spec_.scheme.c_str(), on_scheme_request, this, nullptr);
  if (spec_.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected at document start so the bridge exists before the page's own scripts run, and in the
  // top frame alone, so embedded frames do not get it. The two null lists mean no filtering by
  // address.
  WebKitUserScript* script = webkit_user_script_new(spec_.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so no message can arrive with nobody listening.
  g_signal_connect(content, "script-message-with-reply-received::korva", G_CALLBACK(on_script_message), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr)) {
    return std::unexpected(std::string("failed to register the page bridge"));
  }

  // These properties can be set only at construction, so context, content manager and automation
  // flag must be ready by now.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       "is-controlled-by-automation", spec_.automation ? TRUE : FALSE, nullptr));
  // The view holds its own references to both.
  g_object_unref(content);
  g_object_unref(context);
  // The interface is flat pages; software painting starts faster and needs less memory than GL compositing.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), spec_.window.title.c_str());
  gtk_window_set_role(GTK_WINDOW(window), spec_.window.label.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), spec_.window.width, spec_.window.height);
  // The web view's own size request is what GTK clamps every resize to.
  gtk_widget_set_size_request(GTK_WIDGET(view_), spec_.window.min_width, spec_.window.min_height);
  GdkGeometry limits{};
  limits.min_width = spec_.window.min_width;
  limits.min_height = spec_.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  // Closing the window ends gtk_main, which lets run() return.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_window_activity), this);
  window_ = GTK_WINDOW(window);

  const std::string start = app_origin() + spec_.start_path;
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  gtk_main();
  return {};
}

}  // namespace

// The backend comes back uninitialised; the caller still has to call init() and then run().
std::unique_ptr<WebViewBackend> make_web_view_backend() { return std::make_unique<GtkBackend>(); }

}  // namespace korva::host
