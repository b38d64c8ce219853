#pragma once
// Desktop notifications (GNotification) through a GApplication of the launcher's own. The window is
// not a GtkApplication's, so this one only registers, on first use, to reach the desktop's service.
#include <gio/gio.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/attention.hpp"

namespace korva::host {

class DesktopNotifier {
 public:
  // `activated` runs when the player clicks a notification.
  DesktopNotifier(std::string application_id, std::function<void()> activated);
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;
  ~DesktopNotifier();

  // Hands the alert to the desktop; false when no session bus reaches a notification service.
  bool send(const AttentionAlert& alert);
  // Takes back what was sent: the player is at the window now.
  void withdraw_all();

 private:
  static void on_activate(GApplication* application, gpointer self);
  GApplication* registered();
  // The server's answer to whether it reads markup in what it shows; asked once, by the first alert.
  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer self);
  void deliver(const AttentionAlert& alert);

  std::string application_id_;
  std::function<void()> activated_;
  GApplication* application_ = nullptr;
  bool tried_ = false;
  int reads_markup_ = -1;  // unknown until the server answers
  GCancellable* asking_ = nullptr;
  std::vector<AttentionAlert> waiting_;  // alerts sent before that answer
  std::set<std::string> sent_;
};

}  // namespace korva::host
