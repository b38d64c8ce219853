import { hostUpdater } from './host';

export interface LauncherUpdate {
  version: string;
  install(): Promise<void>;
}

// Loaded on demand, like the updater binding itself; outside the launcher window there is nothing to load.
export async function checkForLauncherUpdate(): Promise<LauncherUpdate | null> {
  const updater = hostUpdater();
  // A plain text failure (not an Error) is how the shell recognises the browser preview.
  if (!updater) throw 'updater unavailable outside the desktop launcher';
  const update = await updater.check();
  if (!update) return null;
  return { version: update.version, install: () => updater.downloadAndInstall() };
}
