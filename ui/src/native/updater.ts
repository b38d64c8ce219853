import { invokeHost, isDesktopHost } from './host';

export interface LauncherUpdate {
  version: string;
  install(): Promise<void>;
}

// The host answers these two names through the same channel as the native commands.
const UpdaterCheck = 'updater:check';
const UpdaterDownloadAndInstall = 'updater:download_and_install';

// Inside the window a plain-text rejection is a real updater failure, so it becomes an Error with that text.
function asError(failure: unknown): Error {
  return failure instanceof Error ? failure : new Error(String(failure));
}

// Loaded on demand, like the updater binding itself; outside the launcher window there is nothing to load.
export async function checkForLauncherUpdate(): Promise<LauncherUpdate | null> {
  // A plain text failure (not an Error) is how the shell recognises the browser preview.
  if (!isDesktopHost()) throw 'updater unavailable outside the desktop launcher';
  const offer = (await invokeHost(UpdaterCheck, {}).catch((failure: unknown) => {
    throw asError(failure);
  })) as { version?: unknown } | null;
  if (!offer) return null;
  return {
    version: String(offer.version ?? ''),
    install: async () => {
      await invokeHost(UpdaterDownloadAndInstall, {}).catch((failure: unknown) => {
        throw asError(failure);
      });
    },
  };
}
