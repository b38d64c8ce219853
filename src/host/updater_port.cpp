#include "host/updater_port.hpp"

#include "logs/panic.hpp"

namespace korva::host {

void UpdaterBridge::run(std::function<bridge::CommandResult(update::Updater&)> work, bridge::Completion done) {
  executor_->run_blocking([executor = executor_, updater = updater_, work = std::move(work),
                           done = std::move(done)]() mutable {
    bridge::CommandResult result;
    try {
      result = work(*updater);
    } catch (const PanicUnwind& fault) {
      // Reported where it was raised; the page still gets its answer.
      result = std::unexpected("updater failed: internal error" +
                               (fault.info.payload ? ": " + *fault.info.payload : std::string()));
    }
    executor->post_to_ui([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  });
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
