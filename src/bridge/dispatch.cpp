#include "bridge/dispatch.hpp"

#include <memory>

#include "bridge/decode.hpp"
#include "logs/panic.hpp"

namespace korva::bridge {

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

void dispatch(const app::AppHandle& app, std::string_view name, const nlohmann::json& args, Completion done) {
  const Command* command = find_command(name);
  if (command == nullptr) {
    done(std::unexpected(unknown_command_text(name)));
    return;
  }

  nlohmann::json value;
  if (!command->argument_key.empty()) {
    const std::string key(command->argument_key);
    if (!args.is_object() || !args.contains(key)) {
      done(std::unexpected(missing_key_text(name, key)));
      return;
    }
    value = args.at(key);
  }
  auto body = command->prepare(app, value);
  if (!body) {
    done(std::unexpected(invalid_args_text(command->argument_key, name, body.error())));
    return;
  }

  if (command->runs == Runs::ui_thread) {
    done((*body)());
    return;
  }

  run_on_worker(app.executor(), std::string(name), std::move(*body), std::move(done));
}

void run_on_worker(app::Executor& executor, std::string name, std::function<CommandResult()> work, Completion done) {
  executor.run_blocking([&executor, name = std::move(name), work = std::move(work), done = std::move(done)]() mutable {
    CommandResult result;
    try {
      result = work();
    } catch (const PanicUnwind& fault) {
      // The panic was reported where it was raised; the caller still gets an answer.
      result = std::unexpected(name + " failed: internal error" +
                               (fault.info.payload ? ": " + *fault.info.payload : std::string()));
    }
    executor.post_to_ui([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  });
}

}  // namespace korva::bridge
