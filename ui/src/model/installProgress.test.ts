import { describe, expect, it } from 'vitest';
import { formatBytes, formatTimeLeft, installProgressView, readInstallProgress, shownInstall, trackInstall } from './installProgress';
import type { InstallProgress } from './installProgress';

const snapshot = (over: Partial<InstallProgress> = {}): InstallProgress => ({
  install: 1,
  gameVersion: '0.2.0',
  phase: 'downloading',
  bytesDone: 0,
  bytesExpected: null,
  chunk: 0,
  chunkCount: 0,
  entriesExtracted: 0,
  bytesPerSecond: 0,
  finished: false,
  ...over,
});

describe('install progress figures', () => {
  it.each([
    [0, '0 bytes'],
    [1, '1 byte'],
    [999, '999 bytes'],
    [1000, '1.0 KB'],
    [312_000_000, '312 MB'],
    [999_960_000, '1.0 GB'],
    [1_400_000_000, '1.4 GB'],
    [9_940_000, '9.9 MB'],
    [9_960_000, '10 MB'],
    [99_960_000, '100 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([
    [0.2, '1 s left'],
    [45, '45 s left'],
    [61, '2 min left'],
    [3600, '1 h left'],
    [3900, '1 h 5 min left'],
  ])('%d seconds read %s', (seconds, text) => {
    expect(formatTimeLeft(seconds)).toBe(text);
  });

  it.each<[string, Partial<InstallProgress>, { amount: string; rate: string; timeLeft: string; percent: number | null }]>([
    [
      'one piece of known size',
      { bytesDone: 312_000_000, bytesExpected: 1_400_000_000, bytesPerSecond: 12_000_000 },
      { amount: '312 MB of 1.4 GB', rate: '12 MB/s', timeLeft: '2 min left', percent: (312 / 1400) * 100 },
    ],
    [
      'unknown size: bytes and rate, no share, no time left',
      { bytesDone: 5_000_000, bytesPerSecond: 1_000_000 },
      { amount: '5.0 MB', rate: '1.0 MB/s', timeLeft: '', percent: null },
    ],
    [
      'chunks without a total: the share comes from the chunks done',
      { bytesDone: 3_000_000, chunk: 3, chunkCount: 4 },
      { amount: '3.0 MB, chunk 3 of 4', rate: '', timeLeft: '', percent: 50 },
    ],
    [
      'more bytes than announced never passes the end',
      { bytesDone: 1200, bytesExpected: 1000, bytesPerSecond: 10 },
      { amount: '1.2 KB of 1.0 KB', rate: '10 bytes/s', timeLeft: '', percent: 100 },
    ],
    [
      'verifying counts the bytes read back',
      { phase: 'verifying', bytesDone: 500, bytesExpected: 1000 },
      { amount: '500 bytes of 1.0 KB', rate: '', timeLeft: '', percent: 50 },
    ],
    [
      'extracting counts files and has no share',
      { phase: 'extracting', entriesExtracted: 1204, bytesDone: 0 },
      { amount: '1,204 files unpacked', rate: '', timeLeft: '', percent: null },
    ],
    ['swapping has nothing to count', { phase: 'swapping' }, { amount: '', rate: '', timeLeft: '', percent: null }],
  ])('%s', (_case, over, expected) => {
    const view = installProgressView(snapshot(over));
    expect({ amount: view.amount, rate: view.rate, timeLeft: view.timeLeft, percent: view.percent }).toEqual(expected);
  });

  it('says the whole line in its value text', () => {
    const view = installProgressView(snapshot({ bytesDone: 312_000_000, bytesExpected: 1_400_000_000, bytesPerSecond: 12_000_000 }));
    expect(view.valueText).toBe('Downloading Korva 0.2.0, 312 MB of 1.4 GB, 12 MB/s, 2 min left');
  });
});

describe('which install shows', () => {
  it('reads only well-formed snapshots from the host', () => {
    expect(readInstallProgress({ ...snapshot(), bytesExpected: null })).toEqual(snapshot());
    expect(readInstallProgress({ ...snapshot(), phase: 'sleeping' })).toBeNull();
    expect(readInstallProgress({ ...snapshot(), bytesDone: -1 })).toBeNull();
    expect(readInstallProgress('downloading')).toBeNull();
    expect(readInstallProgress(null)).toBeNull();
  });

  it('prefers the working install over one waiting for it, and drops finished ones', () => {
    let running = trackInstall(new Map(), snapshot({ install: 1, bytesDone: 10 }));
    running = trackInstall(running, snapshot({ install: 2, phase: 'waiting' }));
    expect(shownInstall(running)?.install).toBe(1);
    running = trackInstall(running, snapshot({ install: 1, phase: 'swapping', finished: true }));
    expect(shownInstall(running)?.install).toBe(2);
    running = trackInstall(running, snapshot({ install: 2, phase: 'waiting', finished: true }));
    expect(shownInstall(running)).toBeNull();
  });
});
