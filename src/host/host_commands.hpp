#pragma once
// The game's download and files as the page reaches them beside the commands: pause and cancel,
// verification, marking for repair, and the folders opened in the desktop's file manager. Each answers once, on the UI
// thread.
#include <string_view>

#include "app/app.hpp"
#include "bridge/commands.hpp"

namespace korva::host {

// Under prefixes of their own, which no native command name can carry.
inline constexpr std::string_view kDownloadsPause = "downloads:pause";
inline constexpr std::string_view kDownloadsCancel = "downloads:cancel";
inline constexpr std::string_view kDownloadsVerify = "downloads:verify";
inline constexpr std::string_view kDownloadsRepair = "downloads:repair";
inline constexpr std::string_view kFoldersOpenLogs = "folders:open_logs";
inline constexpr std::string_view kFoldersOpenGame = "folders:open_game";

// Handles the call and answers true when the name is one of the above; false leaves `done` untouched.
bool route_downloads_call(const app::AppHandle& app, std::string_view name, bridge::Completion& done);

}  // namespace korva::host
