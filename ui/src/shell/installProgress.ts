import { readInstallProgress, shownInstall, trackInstall } from '../model/installProgress';
import type { RunningInstalls } from '../model/installProgress';
import type { Shell } from './types';

// Follows the host's install snapshots and keeps the store's installProgress on the one to show.
// Installs are told apart by number, so a quick already-installed check never hides a running download.
export function watchInstallProgress(shell: Shell): () => void {
  let running: RunningInstalls = new Map();
  return shell.deps.onInstallProgress((value) => {
    const snapshot = readInstallProgress(value);
    if (!snapshot) return;
    running = trackInstall(running, snapshot);
    shell.store.getState().actions.installProgressChanged(shownInstall(running));
  });
}
