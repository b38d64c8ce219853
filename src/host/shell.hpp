#pragma once
// The application shell: configuration, assets, the page bridge, the updater and the one window.

namespace korva::host {

// Builds the application and runs the window's event loop. Closing the window ends the process
// from inside the loop, so this returns only if the loop ever hands control back.
void run_shell();

}  // namespace korva::host
