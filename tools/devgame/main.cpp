// The stand-in game client: accepts the launcher's three command lines, prints what it was started
// with (the auth token redacted), and plays its role for a configurable time.
//   -server ...        listens on -address:-port so a duplicate-host probe meets a real listener
//   -client ...        a player's client
//   -singleplayer ...  a run against the computer; appends a line to -logFile
// KORVA_DEVGAME_SECONDS sets how long it runs (default 20 for a server, 5 otherwise).
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/command_line.hpp"
#include "logs/line_format.hpp"
#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/net.hpp"
#include "util/text.hpp"

namespace {

std::optional<std::string> value_after(const std::vector<std::string>& args, std::string_view flag) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == flag) return args[i + 1];
  }
  return std::nullopt;
}

std::chrono::milliseconds run_time(bool server) {
  const auto seconds = korva::platform::env_var("KORVA_DEVGAME_SECONDS");
  if (seconds) {
    if (auto value = korva::util::parse_i32(*seconds); value && *value >= 0) {
      return std::chrono::seconds(*value);
    }
  }
  return std::chrono::seconds(server ? 20 : 5);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string role = args.empty() ? std::string() : args.front();
  std::cout << "Korva dev client started: " << korva::util::join_words(korva::game::redact_args(args))
            << std::endl;

  if (role == "-server") {
    const auto address = value_after(args, "-address").value_or("127.0.0.1");
    const auto port = value_after(args, "-port").value_or("7777");
    auto listener = korva::platform::TcpListener::bind(address + ":" + port);
    if (!listener) {
      std::cerr << "cannot listen on " << address << ":" << port << ": " << listener.error() << std::endl;
      return 1;
    }
    std::cout << "dedicated server listening on " << address << ":" << listener->port() << std::endl;
    const auto deadline = std::chrono::steady_clock::now() + run_time(true);
    while (std::chrono::steady_clock::now() < deadline) {
      listener->drain_pending();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::cout << "dedicated server stopping" << std::endl;
    return 0;
  }
  if (role == "-client" || role == "-singleplayer") {
    if (const auto log_file = value_after(args, "-logFile")) {
      if (auto file = korva::platform::open_append(*log_file)) {
        (void)korva::platform::write_once(*file, korva::logs::format_log_line_now("single-player run started"));
      }
    }
    std::this_thread::sleep_for(run_time(false));
    std::cout << "match over" << std::endl;
    return 0;
  }
  std::cerr << "expected -server, -client or -singleplayer first" << std::endl;
  return 2;
}
