#pragma once
// The bodies of the command table's host rows: the updater, the attention request, the folders
// opened in the desktop's file manager and the session kept in the system's keyring. The window binds
// them into its table at start.
#include "bridge/commands.hpp"
#include "host/attention.hpp"

namespace korva::host {

// The updater as the page reaches it; both run on a worker, as their rows say.
class UpdaterPort {
 public:
  virtual ~UpdaterPort() = default;
  // Null when the launcher is current, else {version, currentVersion, notes, pubDate}.
  virtual bridge::CommandResult check() = 0;
  // {version} once the verified installer has been started.
  virtual bridge::CommandResult download_and_install() = 0;
};

// Gives the table's host rows their bodies. The ports must outlive the table.
void bind_host_commands(bridge::CommandTable& table, UpdaterPort& updater, AttentionPort& attention);

}  // namespace korva::host
