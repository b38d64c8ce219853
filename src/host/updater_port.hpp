#pragma once
// The updater as the page reaches it: blocking work on the worker pool, answers on the UI thread.
#include <memory>

#include "app/app.hpp"
#include "host/page_bridge.hpp"
#include "update/updater.hpp"

namespace korva::host {

class UpdaterBridge final : public UpdaterPort {
 public:
  UpdaterBridge(app::Executor& executor, std::shared_ptr<update::Updater> updater)
      : executor_(&executor), updater_(std::move(updater)) {}

  // Answers null when the launcher is current, else {version, currentVersion, notes, pubDate}.
  void check(bridge::Completion done) override;
  // Answers {version} once the verified installer has been started.
  void download_and_install(bridge::Completion done) override;

 private:
  void run(std::function<bridge::CommandResult(update::Updater&)> work, bridge::Completion done);

  app::Executor* executor_;
  std::shared_ptr<update::Updater> updater_;
};

}  // namespace korva::host
