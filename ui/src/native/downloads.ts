import type { NativeCommand, NativeFailure, VerifyReport } from './commands';
import { asError, failureCode } from './failure';
import { invokeHost, onHostEvent } from './host';
import { invokeNative } from './index';
import type { Invoke } from './index';

export type { VerifyReport } from './commands';

// The rows of the command table for the game's download and folders.
export const DownloadCapabilities = {
  pause: 'downloads:pause',
  cancel: 'downloads:cancel',
  setLimit: 'downloads:set_limit',
  verify: 'downloads:verify',
  repair: 'downloads:repair',
  openLogsFolder: 'folders:open_logs',
  openGameFolder: 'folders:open_game',
} as const satisfies Record<string, NativeCommand>;

// What the interface says when a paused download is canceled: no install runs to answer it.
export const DownloadCanceledText = 'Download canceled';

export type DownloadStop = NativeFailure<'paused' | 'canceled'>;

// The stop when the failure is a pause or a cancel of the player's own (by its code), else null.
export function stoppedDownload(failure: unknown): DownloadStop | null {
  const code = failureCode(failure);
  if (code !== 'paused' && code !== 'canceled') return null;
  return { code, text: asError(failure).message };
}

// The stop's own text when the failure is a pause or a cancel, else null.
export function stoppedDownloadText(failure: unknown): string | null {
  return stoppedDownload(failure)?.text ?? null;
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

type Capability = Exclude<(typeof DownloadCapabilities)[keyof typeof DownloadCapabilities], 'downloads:set_limit'>;

export function downloadsHost(invoke: Invoke = invokeHost, on: typeof onHostEvent = onHostEvent) {
  const call = <C extends Capability>(name: C) =>
    invokeNative(name, {}, invoke).catch((failure: unknown) => Promise.reject(asError(failure)));
  return {
    // The running install stops at its next read and fails with code paused; its partial file stays.
    pause: () => call(DownloadCapabilities.pause).then(() => undefined),
    // As pause, failing with code canceled, and the partial file is removed.
    cancel: () => call(DownloadCapabilities.cancel).then(() => undefined),
    verify: (): Promise<VerifyReport> => call(DownloadCapabilities.verify),
    // Drops the installed version's marker, so the next install_game_update reinstalls it.
    markForRepair: () => call(DownloadCapabilities.repair).then(() => undefined),
    // The bandwidth limit of every download from now on, running ones included; 0 lifts it.
    setLimit: (bytesPerSecond: number) =>
      invokeNative(DownloadCapabilities.setLimit, { bytesPerSecond }, invoke).then(
        () => undefined,
        (failure: unknown) => Promise.reject(asError(failure)),
      ),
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
