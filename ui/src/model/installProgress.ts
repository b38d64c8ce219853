// The native installer's progress snapshots, as the host announces them under "install:progress",
// and how the interface reads them: which install to show, and its bar, amounts, rate and time left.

export const InstallProgressEvent = 'install:progress';

export type InstallPhase = 'waiting' | 'downloading' | 'verifying' | 'extracting' | 'swapping';

export interface InstallProgress {
  install: number;
  gameVersion: string;
  phase: InstallPhase;
  bytesDone: number;
  bytesExpected: number | null;
  chunk: number;
  chunkCount: number;
  entriesExtracted: number;
  bytesPerSecond: number;
  finished: boolean;
}

const Phases: readonly InstallPhase[] = ['waiting', 'downloading', 'verifying', 'extracting', 'swapping'];

const count = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : undefined;

// The host's value as a snapshot, or null when it is not one (nothing is drawn from a malformed event).
export function readInstallProgress(value: unknown): InstallProgress | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  const phase = Phases.find((name) => name === v.phase);
  const install = count(v.install);
  const bytesDone = count(v.bytesDone);
  if (!phase || install === undefined || bytesDone === undefined || typeof v.gameVersion !== 'string') return null;
  return {
    install,
    gameVersion: v.gameVersion,
    phase,
    bytesDone,
    bytesExpected: count(v.bytesExpected) ?? null,
    chunk: count(v.chunk) ?? 0,
    chunkCount: count(v.chunkCount) ?? 0,
    entriesExtracted: count(v.entriesExtracted) ?? 0,
    bytesPerSecond: count(v.bytesPerSecond) ?? 0,
    finished: v.finished === true,
  };
}

// Installs still running, by number; a finished one leaves at once.
export type RunningInstalls = ReadonlyMap<number, InstallProgress>;

export function trackInstall(running: RunningInstalls, snapshot: InstallProgress): RunningInstalls {
  const next = new Map(running);
  if (snapshot.finished) next.delete(snapshot.install);
  else next.set(snapshot.install, snapshot);
  return next;
}

// The one to show: an install that is working, else one that waits for it (the latest of either).
export function shownInstall(running: RunningInstalls): InstallProgress | null {
  let shown: InstallProgress | null = null;
  for (const snapshot of running.values()) {
    const working = snapshot.phase !== 'waiting';
    const shownWorking = shown !== null && shown.phase !== 'waiting';
    if (shown === null || (working && !shownWorking) || (working === shownWorking && snapshot.install > shown.install)) {
      shown = snapshot;
    }
  }
  return shown;
}

const Units = ['KB', 'MB', 'GB', 'TB', 'PB'];

// "812 bytes", "4.2 KB", "312 MB", "1.4 GB": powers of 1000, as the native side writes them.
export function formatBytes(bytes: number): string {
  if (bytes < 1000) return `${Math.round(bytes)} ${Math.round(bytes) === 1 ? 'byte' : 'bytes'}`;
  let value = bytes / 1000;
  let unit = 0;
  // Rounding decides the unit, so 999.96 MB reads "1.0 GB", never "1000 MB".
  while (unit + 1 < Units.length && Math.round(value) >= 1000) {
    value /= 1000;
    unit += 1;
  }
  return Math.round(value * 10) < 100 ? `${value.toFixed(1)} ${Units[unit]}` : `${Math.round(value)} ${Units[unit]}`;
}

// "45 s left", "3 min left", "1 h 5 min left".
export function formatTimeLeft(seconds: number): string {
  const whole = Math.max(1, Math.ceil(seconds));
  if (whole < 60) return `${whole} s left`;
  const minutes = Math.ceil(whole / 60);
  if (minutes < 60) return `${minutes} min left`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours} h left` : `${hours} h ${rest} min left`;
}

const PhaseLabels: Record<InstallPhase, string> = {
  waiting: 'Waiting to install',
  downloading: 'Downloading',
  verifying: 'Verifying',
  extracting: 'Unpacking',
  swapping: 'Installing',
};

export interface InstallProgressView {
  title: string; // "Downloading Korva 0.2.0"
  amount: string; // "312 MB of 1.4 GB", "312 MB", "chunk 2 of 5", "1,204 files unpacked", or ""
  rate: string; // "12 MB/s" or ""
  timeLeft: string; // "2 min left" or ""
  percent: number | null; // 0 to 100, null when the share done is unknown
  valueText: string; // the whole line, for assistive technology
}

export function installProgressView(progress: InstallProgress): InstallProgressView {
  const { phase, bytesDone, bytesExpected, chunk, chunkCount } = progress;
  const byBytes = phase === 'downloading' || phase === 'verifying';
  const known = byBytes && bytesExpected !== null && bytesExpected > 0;
  let percent: number | null = null;
  if (known) percent = Math.min(100, (bytesDone / bytesExpected) * 100);
  else if (phase === 'downloading' && chunkCount > 0 && chunk > 0) percent = Math.min(100, ((chunk - 1) / chunkCount) * 100);

  const parts: string[] = [];
  if (byBytes) parts.push(known ? `${formatBytes(bytesDone)} of ${formatBytes(bytesExpected)}` : formatBytes(bytesDone));
  if (phase === 'downloading' && chunkCount > 1) parts.push(`chunk ${chunk} of ${chunkCount}`);
  if (phase === 'extracting') {
    const files = progress.entriesExtracted;
    parts.push(`${files.toLocaleString('en-US')} ${files === 1 ? 'file' : 'files'} unpacked`);
  }
  const amount = parts.join(', ');
  const rate = byBytes && progress.bytesPerSecond >= 1 ? `${formatBytes(progress.bytesPerSecond)}/s` : '';
  const timeLeft =
    known && progress.bytesPerSecond >= 1 && bytesDone < bytesExpected
      ? formatTimeLeft((bytesExpected - bytesDone) / progress.bytesPerSecond)
      : '';
  const title = `${PhaseLabels[phase]} Korva ${progress.gameVersion}`;
  const valueText = [title, amount, rate, timeLeft].filter(Boolean).join(', ');
  return { title, amount, rate, timeLeft, percent, valueText };
}
