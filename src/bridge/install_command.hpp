#pragma once
// The install_game_update command: decodes the release manifest and binds the install pipeline.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/commands.hpp"

namespace korva::bridge {

// The event carrying install_game_update's progress snapshots; the colon keeps it apart from command names.
inline constexpr std::string_view kInstallProgressEvent = "install:progress";

std::expected<CommandBody, std::string> prepare_install_game_update(const app::AppHandle& app,
                                                                    const nlohmann::json& manifest);

}  // namespace korva::bridge
