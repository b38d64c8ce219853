// Panics in the way named by its first argument, with the panic reporter installed.
#include <stdexcept>
#include <string_view>
#include <thread>

#include "logs/panic.hpp"
#include "logs/startup_log.hpp"

int main(int argc, char** argv) {
  korva::logs::append_startup_log("process starting");
  korva::PanicReporter::install();
  const std::string_view how = argc > 1 ? argv[1] : "";
  return korva::run_main_guarded([how]() -> int {
    if (how == "payload") korva::panic("the payload text");
    if (how == "no-payload") korva::panic_without_payload();
    if (how == "check") korva::check(1 + 1 == 3, "1 + 1 == 3");
    if (how == "thread") {
      std::thread worker([] { throw std::runtime_error("escaped from a worker"); });
      worker.join();
    }
    return 0;
  });
}
