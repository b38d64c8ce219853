// korva-bridge COMMAND [JSON | -]: calls one row of the command table through the same dispatch as the
// window; korva-bridge --commands prints every row as JSON. A failure prints its text on standard error
// and its {code, text} on standard output.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/thread_executor.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/install_command.hpp"
#include "bridge/json_text.hpp"
#include "http/rate_limit.hpp"
#include "install/control.hpp"
#include "install/game_files.hpp"
#include "logs/panic.hpp"
#include "platform/locale.hpp"

namespace {

// Returns the exit code 2, so callers can write return usage() and scripts can tell a wrong call
// from a failed command, which exits with 1.
int usage() {
  std::cerr << "usage: korva-bridge COMMAND [--progress] [--pause-after BYTES] [--limit-rate BYTES] [JSON | -]\n"
               "       korva-bridge --commands\n"
               "  Calls a native launcher command. JSON is the argument object; \"-\" reads it\n"
               "  from standard input; without it the object is {}. --progress prints each\n"
               "  progress snapshot of install_game_update on standard error as one JSON line.\n"
               "  --pause-after BYTES pauses install_game_update's download once it has fetched\n"
               "  that many bytes, as the Pause button does; the next call resumes it.\n"
               "  --limit-rate BYTES limits every download of the call to that many bytes per\n"
               "  second, as the Limit download speed setting does (0: no limit).\n"
               "  --commands prints the command table (name, argument key, thread, host) as JSON;\n"
               "  host rows are answered only in the launcher window.\n"
               "  verify_game_files re-hashes the installed game against its record and prints\n"
               "  {recorded, files, missing, changed, extra}; --progress prints its snapshots.\n"
               "  A failure prints its text on standard error and {code, text} on standard output.\n"
               "commands:";
  for (const auto& command : korva::bridge::command_table().rows()) {
    // Host-only rows are left out of this list because this program cannot answer them; --commands
    // still prints them.
    if (!command.host_only) std::cerr << ' ' << command.name;
  }
  std::cerr << '\n';
  return 2;
}

int run(int argc, char** argv) {
  std::vector<std::string> words;
  bool progress = false;
  std::optional<std::uint64_t> pause_after;
  std::optional<std::uint64_t> limit_rate;
  for (int position = 1; position < argc; ++position) {
    const std::string_view word = argv[position];
    // Options count from the second word on. The first is taken as the command name, so a leading
    // --progress would be looked up as a command.
    if (position > 1 && word == "--progress") {
      progress = true;
    } else if (position > 1 && (word == "--pause-after" || word == "--limit-rate")) {
      if (position + 1 >= argc) return usage();
      // Advancing position here consumes the number, which would otherwise be collected as the
      // JSON word.
      const std::string_view count = argv[++position];
      std::uint64_t bytes = 0;
      const auto parsed = std::from_chars(count.data(), count.data() + count.size(), bytes);
      // Checking ptr as well as ec demands that the whole word is a number: "10k" parses as 10 but
      // stops at the k and is refused. A minus sign or a value beyond 64 bits is refused through
      // ec.
      if (parsed.ec != std::errc() || parsed.ptr != count.data() + count.size()) return usage();
      (word == "--pause-after" ? pause_after : limit_rate) = bytes;
    } else {
      words.emplace_back(word);
    }
  }
  // What remains after the options is the command and at most one argument object.
  if (words.empty() || words.size() > 2) return usage();
  const std::string name = words[0];
  if (name == "-h" || name == "--help") return usage();
  if (name == "--commands") {
    if (words.size() != 1 || progress || pause_after || limit_rate) return usage();
    std::cout << korva::bridge::command_table().to_json().dump() << '\n';
    return 0;
  }

  std::string text = "{}";
  if (words.size() == 2) {
    text = words[1];
    // Reads to the end of standard input, so at a terminal the call waits until the input is
    // closed.
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), {});
  }
  auto args = korva::bridge::parse_json_text(text);
  if (!args) {
    std::cerr << "invalid JSON argument object: " << args.error() << '\n';
    return 1;
  }

  // Both settings must be in place before dispatch can start a download. The pause point is set
  // even when absent, as an empty optional, while the rate limit is touched only when given; that
  // keeps an explicit 0, meaning no limit, apart from no option at all.
  korva::install::download_control().set_pause_after(pause_after);
  if (limit_rate) korva::http::set_download_rate_limit(*limit_rate);
  korva::app::ThreadExecutor executor;
  korva::app::EventSink events;
  if (progress) {
    events = [](std::string_view event, const nlohmann::ordered_json& value) {
      if (event != korva::bridge::kInstallProgressEvent && event != korva::install::kVerifyProgressEvent) return;
      // One write per line, so lines from the worker never interleave with anything else.
      const std::string line = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    };
  }
  const korva::app::AppHandle app(executor, std::move(events));
  std::optional<korva::bridge::CommandResult> outcome;
  // The callback may run after dispatch has returned and writes into this frame's outcome by
  // reference, so run() has to stay here until it is set. That is the condition run_until is
  // given.
  korva::bridge::dispatch(app, name, *args,
                          [&outcome](korva::bridge::CommandResult result) { outcome = std::move(result); });
  executor.run_until([&outcome] { return outcome.has_value(); });

  // Two layers are involved: the optional says that an answer came, the result inside it whether
  // the command succeeded. This tests the inner one.
  if (!*outcome) {
    const auto& failure = outcome->error();
    std::cerr << failure.text << '\n';
    std::cout << korva::bridge::failure_record(failure).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
              << '\n';
    return 1;
  }
  std::cout << outcome->value().dump() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The locale and the panic reporter are set up before run() looks at an argument, so they
  // already apply to its parsing and messages.
  korva::platform::use_environment_locale();
  korva::PanicReporter::install();
  return korva::run_main_guarded([argc, argv] { return run(argc, argv); });
}
