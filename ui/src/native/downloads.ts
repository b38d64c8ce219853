import { invokeHost, onHostEvent } from './host';
import type { Invoke } from './index';

// Host capabilities beside the four commands, under prefixes no command name carries.
export const DownloadCapabilities = {
  pause: 'downloads:pause',
  cancel: 'downloads:cancel',
  verify: 'downloads:verify',
  repair: 'downloads:repair',
  openLogsFolder: 'folders:open_logs',
  openGameFolder: 'folders:open_game',
} as const;

// What the installer answers a pending install_game_update that the player stopped.
export const DownloadPausedText = 'Download paused';
export const DownloadCanceledText = 'Download canceled';

// The stop's own text when the failure is a pause or a cancel, else null.
export function stoppedDownloadText(failure: unknown): string | null {
  const text = failure instanceof Error ? failure.message : String(failure);
  return text === DownloadPausedText || text === DownloadCanceledText ? text : null;
}

// The check of the installed files against the record the install wrote beside the marker.
export interface VerifyReport {
  // False for a game installed before records were kept: only a repair can help then.
  recorded: boolean;
  files: number;
  missing: string[];
  changed: string[];
  // Reported only; the launcher never deletes them.
  extra: string[];
}

export interface VerifyProgress {
  bytesDone: number;
  bytesExpected: number;
  filesDone: number;
  files: number;
  finished: boolean;
}

export const VerifyProgressEvent = 'verify:progress';

export function readVerifyProgress(value: unknown): VerifyProgress | null {
  if (!value || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  const numbers = ['bytesDone', 'bytesExpected', 'filesDone', 'files'] as const;
  if (numbers.some((key) => typeof v[key] !== 'number') || typeof v.finished !== 'boolean') return null;
  return value as VerifyProgress;
}

// Inside the window a plain-text rejection is the host's own failure text.
const asError = (failure: unknown) => (failure instanceof Error ? failure : new Error(String(failure)));

export function downloadsHost(invoke: Invoke = invokeHost, on: typeof onHostEvent = onHostEvent) {
  const call = (name: string) => invoke(name, {}).catch((failure: unknown) => Promise.reject(asError(failure)));
  return {
    // The running install stops at its next read and answers DownloadPausedText; its partial file stays.
    pause: () => call(DownloadCapabilities.pause).then(() => undefined),
    // As pause, answering DownloadCanceledText, and the partial file is removed.
    cancel: () => call(DownloadCapabilities.cancel).then(() => undefined),
    verify: () => call(DownloadCapabilities.verify) as Promise<VerifyReport>,
    // Drops the installed version's marker, so the next install_game_update reinstalls it.
    markForRepair: () => call(DownloadCapabilities.repair).then(() => undefined),
    openLogsFolder: () => call(DownloadCapabilities.openLogsFolder).then(() => undefined),
    openGameFolder: () => call(DownloadCapabilities.openGameFolder).then(() => undefined),
    onVerifyProgress: (listener: (progress: VerifyProgress) => void) =>
      on(VerifyProgressEvent, (value) => {
        const progress = readVerifyProgress(value);
        if (progress) listener(progress);
      }),
  };
}

export type DownloadsHost = ReturnType<typeof downloadsHost>;
