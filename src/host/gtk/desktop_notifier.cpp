#include "host/gtk/desktop_notifier.hpp"


namespace korva::host {

DesktopNotifier::DesktopNotifier(std::string application_id, std::function<void()> activated)
    : application_id_(std::move(application_id)), activated_(std::move(activated)) {}

DesktopNotifier::~DesktopNotifier() {
  if (asking_ != nullptr) {
    g_cancellable_cancel(asking_);
    g_object_unref(asking_);
  }
  if (application_ != nullptr) g_object_unref(application_);
}

void DesktopNotifier::on_activate(GApplication* /*application*/, gpointer self) {
  auto* notifier = static_cast<DesktopNotifier*>(self);
  if (notifier->activated_) notifier->activated_();
}

GApplication* DesktopNotifier::registered() {
  if (tried_) return application_;
  tried_ = true;
  if (!g_application_id_is_valid(application_id_.c_str())) return nullptr;
  // Non-unique: a second launcher window must not turn this one into a remote of the first.
  GApplication* application = g_application_new(application_id_.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), this);
  GError* error = nullptr;
  if (g_application_register(application, nullptr, &error) == FALSE) {
    // The urgency hint still calls the player back; a notification is the desktop's extra.
    g_clear_error(&error);
    g_object_unref(application);
    return nullptr;
  }
  application_ = application;
  return application_;
}

void DesktopNotifier::on_capabilities(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  const bool canceled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  // Canceled: the notifier is gone, and `self` with it.
  if (canceled) return;
  auto* notifier = static_cast<DesktopNotifier*>(self);
  // A server that cannot say is taken to read markup: escaped text is safe on any server.
  bool markup = true;
  if (answer != nullptr) {
    GVariantIter* capabilities = nullptr;
    g_variant_get(answer, "(as)", &capabilities);
    markup = false;
    const gchar* capability = nullptr;
    while (g_variant_iter_next(capabilities, "&s", &capability)) {
      markup = markup || g_strcmp0(capability, "body-markup") == 0;
    }
    g_variant_iter_free(capabilities);
    g_variant_unref(answer);
  }
  notifier->reads_markup_ = markup ? 1 : 0;
  auto waiting = std::move(notifier->waiting_);
  notifier->waiting_.clear();
  for (const auto& alert : waiting) notifier->deliver(alert);
}

void DesktopNotifier::deliver(const AttentionAlert& page_alert) {
  // The page's text is text: escaped for a server that reads markup, so a message cannot carry a link or a picture.
  const AttentionAlert alert = notification_text(page_alert, reads_markup_ != 0);
  GNotification* notification = g_notification_new(alert.title.c_str());
  if (!alert.body.empty()) g_notification_set_body(notification, alert.body.c_str());
  // A found match waits on an accept countdown; the rest can wait for the player.
  g_notification_set_priority(notification,
                              alert.kind == "match" ? G_NOTIFICATION_PRIORITY_URGENT : G_NOTIFICATION_PRIORITY_NORMAL);
  // One notification per kind: a newer alert of the same kind replaces the older one.
  const std::string id = "attention-" + alert.kind;
  g_application_send_notification(application_, id.c_str(), notification);
  g_object_unref(notification);
  sent_.insert(id);
}

bool DesktopNotifier::send(const AttentionAlert& alert) {
  GApplication* application = registered();
  // Without a session bus GLib registers anyway but has no way to the notification service.
  GDBusConnection* bus = application == nullptr ? nullptr : g_application_get_dbus_connection(application);
  if (bus == nullptr) return false;
  if (reads_markup_ >= 0) {
    deliver(alert);
    return true;
  }
  // The first alert asks the server whether it reads markup, without blocking the window; alerts wait for the answer.
  waiting_.push_back(alert);
  if (asking_ == nullptr) {
    asking_ = g_cancellable_new();
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                           G_DBUS_CALL_FLAGS_NONE, 2000, asking_, on_capabilities, this);
  }
  return true;
}

void DesktopNotifier::withdraw_all() {
  waiting_.clear();
  if (application_ == nullptr) return;
  for (const auto& id : sent_) g_application_withdraw_notification(application_, id.c_str());
  sent_.clear();
}

}  // namespace korva::host
