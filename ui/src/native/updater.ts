import { asError } from './failure';
import { isDesktopHost } from './host';
import { invokeNative } from './index';

export interface LauncherUpdate {
  version: string;
  install(): Promise<void>;
}

// Loaded on demand, like the updater binding itself; outside the launcher window there is nothing to load.
// Inside the window a rejection is a real updater failure, so it becomes an Error with the host's text.
export async function checkForLauncherUpdate(): Promise<LauncherUpdate | null> {
  // A plain text failure (not an Error) is how the shell recognises the browser preview.
  if (!isDesktopHost()) throw 'updater unavailable outside the desktop launcher';
  const offer = await invokeNative('updater:check', {}).catch((failure: unknown) => {
    throw asError(failure);
  });
  if (!offer) return null;
  return {
    version: String(offer.version ?? ''),
    install: async () => {
      await invokeNative('updater:download_and_install', {}).catch((failure: unknown) => {
        throw asError(failure);
      });
    },
  };
}
