#pragma once
// The one entry point for calling a row of the command table, used by the window, the CLI and the tests.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "bridge/commands.hpp"

namespace korva::bridge {

// Decodes the arguments and runs the row where the table says. `done` is called exactly once, on the
// calling (UI) thread: at once for UI-thread rows and rejections, through post_to_ui for worker rows.
// An unknown name fails with unknown_command, undecodable arguments with invalid_args, a host row the
// table has no body for with host_only.
void dispatch(const CommandTable& table, const app::AppHandle& app, std::string_view name, const nlohmann::json& args,
              Completion done);

// The same on the standard table.
void dispatch(const app::AppHandle& app, std::string_view name, const nlohmann::json& args, Completion done);

// Runs the work on the executor's worker pool and answers `done` once, on the UI thread. A panic in the
// work (reported where it was raised) answers NAME + " failed: internal error" with its message.
void run_on_worker(app::Executor& executor, std::string name, std::function<CommandResult()> work, Completion done);

// "command NAME not found"
std::string unknown_command_text(std::string_view name);

// "NAME is answered only in the launcher window"
std::string host_only_text(std::string_view name);

}  // namespace korva::bridge
