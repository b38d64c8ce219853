#pragma once
// The signed self-update facility: check the endpoint, download the package, verify its minisign
// signature and start it as the installer. Blocking calls; the host runs them on its worker pool.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "update/endpoint.hpp"

namespace korva::update {

struct UpdaterSettings {
  std::string endpoint_template;
  std::string public_key;  // Base64 of the minisign public-key file
  std::string current_version;
  std::string target;
  std::filesystem::path download_parent;  // private download folders are made under it
  std::size_t max_answer_bytes = 1U << 20U;
  std::size_t max_package_bytes = 512U << 20U;
};

// Started the installer at this path with this process id.
struct InstallStarted {
  std::string version;
  std::filesystem::path installer;
  std::uint32_t pid = 0;
};

// Starts a verified installer; the default runs it detached through the platform layer.
using InstallerStarter =
    std::function<std::expected<std::uint32_t, std::string>(const std::filesystem::path& installer)>;

class Updater {
 public:
  explicit Updater(UpdaterSettings settings, InstallerStarter starter = {});

  // Asks the endpoint; the offer is remembered for download_and_install.
  std::expected<std::optional<UpdateOffer>, std::string> check();

  // Installs the offer of the last check (checking first when there was none).
  std::expected<InstallStarted, std::string> download_and_install();

  // Downloads, verifies and starts this offer's package.
  std::expected<InstallStarted, std::string> install(const UpdateOffer& offer);

  [[nodiscard]] const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
  InstallerStarter starter_;
  std::mutex mutex_;
  std::optional<UpdateOffer> pending_;
};

}  // namespace korva::update
