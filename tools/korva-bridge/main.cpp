// korva-bridge COMMAND [JSON | -]: calls one native command through the same bridge as the window.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/dispatch.hpp"
#include "bridge/json_text.hpp"
#include "bridge/thread_executor.hpp"
#include "logs/panic.hpp"
#include "platform/locale.hpp"

namespace {

int usage() {
  std::cerr << "usage: korva-bridge COMMAND [JSON | -]\n"
               "  Calls a native launcher command. JSON is the argument object; \"-\" reads it\n"
               "  from standard input; without it the object is {}.\n"
               "commands:";
  for (const auto& command : korva::bridge::command_table()) std::cerr << ' ' << command.name;
  std::cerr << '\n';
  return 2;
}

int run(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  const std::string name = argv[1];
  if (name == "-h" || name == "--help") return usage();

  std::string text = "{}";
  if (argc == 3) {
    text = argv[2];
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), {});
  }
  auto args = korva::bridge::parse_json_text(text);
  if (!args) {
    std::cerr << "invalid JSON argument object: " << args.error() << '\n';
    return 1;
  }

  korva::bridge::ThreadExecutor executor;
  const korva::bridge::AppHandle app(executor);
  std::optional<korva::bridge::CommandResult> outcome;
  korva::bridge::dispatch(app, name, *args,
                          [&outcome](korva::bridge::CommandResult result) { outcome = std::move(result); });
  executor.run_until([&outcome] { return outcome.has_value(); });

  if (!*outcome) {
    std::cerr << outcome->error() << '\n';
    return 1;
  }
  std::cout << outcome->value().dump() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  korva::platform::use_environment_locale();
  korva::PanicReporter::install();
  return korva::run_main_guarded([argc, argv] { return run(argc, argv); });
}
