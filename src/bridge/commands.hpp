#pragma once
// The one table of names the page may call: each row's argument key, where it runs and who answers
// it. The window and korva-bridge dispatch the same rows; the window binds the host rows at start.
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "util/failure.hpp"

namespace korva::bridge {

using util::ErrorCode;
using util::Failure;

// Answers keep their keys in the order they were built (InstalledGame reads "version" then "executable").
using CommandResult = std::expected<nlohmann::ordered_json, Failure>;
using Completion = std::function<void(CommandResult)>;

enum class Runs { ui_thread, worker };

// A decoded call, ready to run where the table says.
using CommandBody = std::function<CommandResult()>;

// Decodes the row's value and binds the body; the error is the decoder's reason.
using Prepare =
    std::function<std::expected<CommandBody, std::string>(const app::AppHandle& app, const nlohmann::json& value)>;

// The rows only the launcher window answers; their bodies are the host's.
inline constexpr std::string_view kUpdaterCheck = "updater:check";
inline constexpr std::string_view kUpdaterDownloadAndInstall = "updater:download_and_install";
inline constexpr std::string_view kAttentionRequest = "attention:request";
inline constexpr std::string_view kFoldersOpenLogs = "folders:open_logs";
inline constexpr std::string_view kFoldersOpenGame = "folders:open_game";
inline constexpr std::string_view kSessionKeyring = "session:keyring";

struct Command {
  std::string_view name;
  // The value handed to prepare is the one under this key; empty: the argument object itself.
  std::string_view argument_key;
  Runs runs;
  // Answered only in the launcher window, which binds the body; elsewhere the row refuses with host_only.
  bool host_only = false;
  Prepare prepare;
};

class CommandTable {
 public:
  // Every row, the host rows without bodies.
  static CommandTable standard();

  [[nodiscard]] std::span<const Command> rows() const { return rows_; }
  // Exact, case-sensitive lookup; null for a name the launcher does not handle.
  [[nodiscard]] const Command* find(std::string_view name) const;
  // Gives a host row its body; naming anything but a host row is a programming fault.
  void bind(std::string_view name, Prepare prepare);

  // The table as JSON for the interface's checks:
  // [{"name", "argumentKey" (null: the object itself), "thread": "ui" | "worker", "host": bool}].
  [[nodiscard]] nlohmann::ordered_json to_json() const;

 private:
  std::vector<Command> rows_;
};

// The standard table, built once: what korva-bridge and the tests dispatch.
const CommandTable& command_table();

// A failure as it crosses to the page or out of korva-bridge: {"code", "text"}.
nlohmann::ordered_json failure_record(const Failure& failure);

}  // namespace korva::bridge
