#include "host/gtk/desktop_notifier.hpp"


namespace korva::host {

DesktopNotifier::DesktopNotifier(std::string application_id, std::function<void()> activated)
    : application_id_(std::move(application_id)), activated_(std::move(activated)) {}

DesktopNotifier::~DesktopNotifier() {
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

bool DesktopNotifier::send(const AttentionAlert& alert) {
  GApplication* application = registered();
  // Without a session bus GLib registers anyway but has no way to the notification service.
  if (application == nullptr || g_application_get_dbus_connection(application) == nullptr) return false;
  GNotification* notification = g_notification_new(alert.title.c_str());
  if (!alert.body.empty()) g_notification_set_body(notification, alert.body.c_str());
  // A found match waits on an accept countdown; the rest can wait for the player.
  g_notification_set_priority(notification,
                              alert.kind == "match" ? G_NOTIFICATION_PRIORITY_URGENT : G_NOTIFICATION_PRIORITY_NORMAL);
  // One notification per kind: a newer alert of the same kind replaces the older one.
  const std::string id = "attention-" + alert.kind;
  g_application_send_notification(application, id.c_str(), notification);
  g_object_unref(notification);
  sent_.insert(id);
  return true;
}

void DesktopNotifier::withdraw_all() {
  if (application_ == nullptr) return;
  for (const auto& id : sent_) g_application_withdraw_notification(application_, id.c_str());
  sent_.clear();
}

}  // namespace korva::host
