#pragma once
// The two launch commands: a multiplayer match (server and client) and a single-player run.
#include <expected>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "game/command_line.hpp"

namespace korva::game {

// Announced with {"pid": N} once the player's game process runs, so the window can step back while it does.
inline constexpr std::string_view kGameStartedEvent = "game:started";

// Starts the dedicated server (role "host", unless one already listens) and the player's client.
std::expected<void, std::string> launch_korva(const app::AppHandle& app, const LaunchArgs& args);

// Starts one single-player game process.
std::expected<void, std::string> launch_singleplayer(const app::AppHandle& app, const SinglePlayerLaunchArgs& args);

}  // namespace korva::game
