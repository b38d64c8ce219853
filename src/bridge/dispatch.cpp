/*
 * Takes a call from its name to its answer. The row is looked up, its argument picked out and
 * decoded on the calling thread, and only the resulting body may move to a worker. Each rejection
 * answers at once and returns, which keeps done to a single call.
 */
#include "bridge/dispatch.hpp"

#include <memory>

#include "bridge/decode.hpp"
#include "logs/panic.hpp"

namespace korva::bridge {

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

std::string host_only_text(std::string_view name) {
  return std::string(name) + " is answered only in the launcher window";
}

void dispatch(const CommandTable& table, const app::AppHandle& app, std::string_view name, const nlohmann::json& args,
              Completion done) {
  const Command* command = table.find(name);
  if (command == nullptr) {
    done(std::unexpected(Failure(ErrorCode::unknown_command, unknown_command_text(name))));
    return;
  }
  if (!command->prepare) {
    done(std::unexpected(Failure(ErrorCode::host_only, host_only_text(name))));
    return;
  }

  nlohmann::json value = args;
  if (!command->argument_key.empty()) {
    const std::string key(command->argument_key);
    // Only absence is caught here. A key holding null passes and is left to the row's decoder, so
    // {"args": null} for launch_korva is refused as an invalid type.
    if (!args.is_object() || !args.contains(key)) {
      done(std::unexpected(Failure(ErrorCode::invalid_args, missing_key_text(name, key))));
      return;
    }
    value = args.at(key);
  }
  auto body = command->prepare(app, value);
  if (!body) {
    // A row that reads the object itself words its own reasons.
    std::string text = command->argument_key.empty() ? std::move(body.error())
                                                     : invalid_args_text(command->argument_key, name, body.error());
    done(std::unexpected(Failure(ErrorCode::invalid_args, std::move(text))));
    return;
  }

  if (command->runs == Runs::ui_thread) {
    // Runs outside the try block of run_on_worker, so a panic in a UI-thread body is not turned
    // into an answer here.
    done((*body)());
    return;
  }

  run_on_worker(app.executor(), std::string(name), std::move(*body), std::move(done));
}

void dispatch(const app::AppHandle& app, std::string_view name, const nlohmann::json& args, Completion done) {
  dispatch(command_table(), app, name, args, std::move(done));
}

// The executor is captured by reference and must outlive the work. The lambda moves its captures
// out, so it may run only once.
void run_on_worker(app::Executor& executor, std::string name, std::function<CommandResult()> work, Completion done) {
  executor.run_blocking([&executor, name = std::move(name), work = std::move(work), done = std::move(done)]() mutable {
    CommandResult result;
    try {
      result = work();
    } catch (const PanicUnwind& fault) {
      // The panic was reported where it was raised; the caller still gets an answer.
      result = std::unexpected(Failure(
          ErrorCode::internal,
          name + " failed: internal error" + (fault.info.payload ? ": " + *fault.info.payload : std::string())));
    }
    // Moves done into the UI task, so the callback runs there and not on the worker.
    executor.post_to_ui([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  });
}

}  // namespace korva::bridge
