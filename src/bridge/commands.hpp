#pragma once
// The table of native commands the page may call: names, argument keys and where each runs.
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace korva::bridge {

// Answers keep their keys in the order they were built (InstalledGame reads "version" then "executable").
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
using Completion = std::function<void(CommandResult)>;

enum class Runs { ui_thread, worker };

// A decoded call, ready to run where the table says.
using CommandBody = std::function<CommandResult()>;

struct Command {
  std::string_view name;
  std::string_view argument_key;  // empty when the command takes no arguments
  Runs runs;
  // Decodes the value under the argument key (null when there is no key) and binds the body;
  // the error is the decoder's reason.
  std::expected<CommandBody, std::string> (*prepare)(const app::AppHandle& app, const nlohmann::json& value);
};

std::span<const Command> command_table();

// The table as JSON for the interface's checks: [{"name", "argumentKey" (null: none), "thread": "ui" | "worker"}].
nlohmann::ordered_json command_table_json();

// Exact, case-sensitive lookup; null for a name the launcher does not handle.
const Command* find_command(std::string_view name);

}  // namespace korva::bridge
