/*
 * Gives the table's host rows their work in two stages. A binder runs first, checks what the page
 * sent and returns either an error text or a body; the body does the work when it is run and
 * yields a CommandResult. What a body needs travels in its captures, so it does not go back to the
 * page's JSON. Updater and attention bodies hold references to the ports, folder bodies a copy of
 * the app handle, and session bodies share one fixed keyring entry.
 */
#include "host/host_commands.hpp"

#include <string>

#include "bridge/game_files_command.hpp"
#include "logs/launcher_log.hpp"
#include "platform/external.hpp"
#include "platform/files.hpp"
#include "platform/secrets.hpp"

namespace korva::host {
namespace {

using bridge::CommandBody;
using bridge::CommandResult;
using util::ErrorCode;
using util::Failure;

// The folder comes in as an expected, so a failed lookup passes straight through as the command's
// error. A missing folder is answered with not_found and is not created here; only a failure of
// the opener itself goes to the launcher log.
CommandResult open_folder(const app::AppHandle& app, const std::expected<std::filesystem::path, std::string>& folder) {
  if (!folder) return std::unexpected(folder.error());
  if (!platform::is_directory(*folder)) {
    return std::unexpected(
        Failure(ErrorCode::not_found, "Folder " + platform::display_path(*folder) + " does not exist yet"));
  }
  if (auto opened = platform::open_folder(*folder); !opened) {
    logs::append_launcher_log(app, "open folder failed: " + opened.error());
    return std::unexpected("Could not open " + platform::display_path(*folder) + ": " + opened.error());
  }
  return nlohmann::json(nullptr);
}

// The one entry of the launcher's in the keyring, and what the desktop's keyring tools call it.
constexpr std::string_view kSessionSecret = "session";
constexpr std::string_view kSessionSecretLabel = "Korva launcher sign-in";
// Far longer than any token the service issues, far shorter than any store's limit.
constexpr std::size_t kSessionTokenLimit = 4096;

// Read, write and clear report a failing store through this, so all three share the code
// unavailable while the store's own reason stays in the text.
Failure keyring_failure(const std::string& reason) {
  return Failure(ErrorCode::unavailable, "Sign-in cannot be remembered on this computer: " + reason);
}

std::expected<CommandBody, std::string> prepare_session_keyring(const nlohmann::json& args) {
  // For args that are not an object, op is only a stand-still end iterator; the test below must
  // reject that case before op is dereferenced.
  const auto op = args.is_object() ? args.find("op") : args.end();
  if (!args.is_object() || op == args.end() || !op->is_string()) return std::unexpected("session op must be a string");
  const std::string name = op->get<std::string>();
  if (name == "read") {
    return [] {
      auto stored = platform::read_secret(kSessionSecret);
      if (!stored) return CommandResult(std::unexpected(keyring_failure(stored.error())));
      // An entry that does not exist is no failure: the page then gets {"token": null}. Only a
      // store that could not be read takes the error path above.
      return CommandResult(nlohmann::ordered_json{
          {"token", stored->has_value() ? nlohmann::ordered_json(**stored) : nlohmann::ordered_json(nullptr)}});
    };
  }
  if (name == "write") {
    const auto token = args.find("token");
    // The type test must come before get_ref, which throws when the value is not a string. Size
    // counts bytes, not characters: 4096 pass and 4097 are refused.
    if (token == args.end() || !token->is_string() || token->get_ref<const std::string&>().empty() ||
        token->get_ref<const std::string&>().size() > kSessionTokenLimit) {
      return std::unexpected("session token must be text of 1 to " + std::to_string(kSessionTokenLimit) + " bytes");
    }
    // The body owns its copy of the token and so does not depend on args still existing when it
    // runs.
    return [value = token->get<std::string>()] {
      auto written = platform::write_secret(kSessionSecret, kSessionSecretLabel, value);
      if (!written) return CommandResult(std::unexpected(keyring_failure(written.error())));
      return CommandResult(nlohmann::ordered_json(nullptr));
    };
  }
  if (name == "clear") {
    return [] {
      auto cleared = platform::delete_secret(kSessionSecret);
      if (!cleared) return CommandResult(std::unexpected(keyring_failure(cleared.error())));
      return CommandResult(nlohmann::ordered_json(nullptr));
    };
  }
  return std::unexpected("session op must be one of read, write, clear");
}

}  // namespace

void bind_host_commands(bridge::CommandTable& table, UpdaterPort& updater, AttentionPort& attention) {
  table.bind(bridge::kUpdaterCheck, [&updater](const app::AppHandle&, const nlohmann::json&) {
    return std::expected<CommandBody, std::string>([&updater] { return updater.check(); });
  });
  table.bind(bridge::kUpdaterDownloadAndInstall, [&updater](const app::AppHandle&, const nlohmann::json&) {
    return std::expected<CommandBody, std::string>([&updater] { return updater.download_and_install(); });
  });
  table.bind(
      bridge::kAttentionRequest,
      [&attention](const app::AppHandle&, const nlohmann::json& args) -> std::expected<CommandBody, std::string> {
        // Parsing before the body is made means a malformed alert is refused without reaching the
        // port.
        auto alert = parse_attention_alert(args);
        if (!alert) return std::unexpected(alert.error());
        return [&attention, alert = std::move(*alert)] { return attention.request(alert); };
      });
  table.bind(bridge::kFoldersOpenLogs, [](const app::AppHandle& app, const nlohmann::json&) {
    // The lookup sits inside the body, so the folder is the one in force when the command runs,
    // not when the row was bound.
    return std::expected<CommandBody, std::string>([app] { return open_folder(app, logs::launcher_log_dir(app)); });
  });
  table.bind(bridge::kFoldersOpenGame, [](const app::AppHandle& app, const nlohmann::json&) {
    return std::expected<CommandBody, std::string>([app] { return open_folder(app, bridge::game_folder(app)); });
  });
  table.bind(bridge::kSessionKeyring,
             [](const app::AppHandle&, const nlohmann::json& args) { return prepare_session_keyring(args); });
}

}  // namespace korva::host
