/*
 * Forwards the two updater commands to update::Updater and shapes its answers into the JSON the
 * page receives, passing errors on unchanged.
 */
#include "host/updater_port.hpp"

namespace korva::host {

bridge::CommandResult UpdaterBridge::check() {
  auto offer = updater_->check();
  if (!offer) return std::unexpected(offer.error());
  // The outer layer of offer carries failure, the inner one whether there is an update.
  if (!*offer) return nlohmann::json(nullptr);
  return update::offer_to_json(**offer, updater_->settings().current_version);
}

bridge::CommandResult UpdaterBridge::download_and_install() {
  auto started = updater_->download_and_install();
  if (!started) return std::unexpected(started.error());
  return nlohmann::json{{"version", started->version}};
}

}  // namespace korva::host
