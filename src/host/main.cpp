// The launcher's entry routine: the start-up log, the panic reporter, then the shell.
#include "host/shell.hpp"
#include "logs/panic.hpp"
#include "logs/startup_log.hpp"
#include "platform/locale.hpp"
#include "update/swap.hpp"

int main() {
  korva::platform::use_environment_locale();
  korva::logs::append_startup_log("process starting");
  korva::PanicReporter::install();
  korva::update::finish_self_update();  // an update's installer kept the replaced files until now
  return korva::run_main_guarded([] {
    korva::host::run_shell();
    korva::logs::append_startup_log("process exited");
    return 0;
  });
}
