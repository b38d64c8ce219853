#include "host/updater_port.hpp"

#include "bridge/dispatch.hpp"

namespace korva::host {

void UpdaterBridge::run(std::function<bridge::CommandResult(update::Updater&)> work, bridge::Completion done) {
  bridge::run_on_worker(
      *executor_, "updater", [updater = updater_, work = std::move(work)] { return work(*updater); }, std::move(done));
}

void UpdaterBridge::check(bridge::Completion done) {
  run(
      [](update::Updater& updater) -> bridge::CommandResult {
        auto offer = updater.check();
        if (!offer) return std::unexpected(offer.error());
        if (!*offer) return nlohmann::json(nullptr);
        return update::offer_to_json(**offer, updater.settings().current_version);
      },
      std::move(done));
}

void UpdaterBridge::download_and_install(bridge::Completion done) {
  run(
      [](update::Updater& updater) -> bridge::CommandResult {
        auto started = updater.download_and_install();
        if (!started) return std::unexpected(started.error());
        return nlohmann::json{{"version", started->version}};
      },
      std::move(done));
}

}  // namespace korva::host
