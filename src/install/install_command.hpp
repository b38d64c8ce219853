#pragma once
// The install_game_update command: decodes the release manifest and binds the install pipeline.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/commands.hpp"

namespace korva::install {

std::expected<bridge::CommandBody, std::string> prepare_install_game_update(
    const bridge::AppHandle& app, const nlohmann::json& manifest);

}  // namespace korva::install
