#pragma once
// The updater as the page reaches it: blocking work, run on a worker by the updater rows.
#include <memory>

#include "host/host_commands.hpp"
#include "update/updater.hpp"

namespace korva::host {

class UpdaterBridge final : public UpdaterPort {
 public:
  explicit UpdaterBridge(std::shared_ptr<update::Updater> updater) : updater_(std::move(updater)) {}

  bridge::CommandResult check() override;
  bridge::CommandResult download_and_install() override;

 private:
  std::shared_ptr<update::Updater> updater_;
};

}  // namespace korva::host
