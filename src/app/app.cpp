/*
 * Builds the launcher's data path from the platform's per-user base folder, passing on that
 * lookup's error.
 */
#include "app/app.hpp"

#include "platform/env.hpp"

namespace korva::app {

std::expected<std::filesystem::path, std::string> AppHandle::launcher_data_dir() const {
  auto base = platform::local_app_data_dir();
  if (!base) return std::unexpected(base.error());
  return *base / kIdentifier;
}

}  // namespace korva::app
