/*
 * Accepts the command whatever its arguments are and returns a body that, when run, always answers
 * with a not-available error.
 */
#include "install/install_command.hpp"

namespace korva::install {

std::expected<bridge::CommandBody, std::string> prepare_install_game_update(const bridge::AppHandle&,
                                                                           const nlohmann::json&) {
  return [] {
    return bridge::CommandResult(
        std::unexpected(std::string("install_game_update is not available in this build yet")));
  };
}

}  // namespace korva::install
