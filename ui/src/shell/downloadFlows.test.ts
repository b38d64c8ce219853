import { describe, expect, it, vi } from 'vitest';
import { failWith, fakeNative, installed } from '../../test/fakeNative';
import { recordStatuses, testShell } from '../../test/testShell';
import type { ReleaseManifest } from '../model/records';
import { downloadsHost } from '../native/downloads';
import {
  applyDownloadLimit,
  backgroundInstall,
  cancelDownload,
  changeDownloadLimit,
  installGamePatch,
  pauseDownload,
  repairGameFiles,
  resumeDownload,
} from './flows';

const manifest: ReleaseManifest = { gameVersion: '1.2.3', launcherVersion: '0.1.14', artifacts: [] };

// The host's downloads capabilities as spies that answer at once.
function fakeDownloads(overrides: Partial<ReturnType<typeof downloadsHost>> = {}) {
  return {
    ...downloadsHost(() => Promise.resolve(null)),
    pause: vi.fn(async () => undefined),
    cancel: vi.fn(async () => undefined),
    markForRepair: vi.fn(async () => undefined),
    ...overrides,
  };
}

function signedInShell(reply: unknown, downloads = fakeDownloads()) {
  const shell = testShell({ native: fakeNative({ install_game_update: reply }), downloads });
  shell.store.setState({ userName: 'Ann', userId: 'u-1', manifest, signedIn: true });
  return shell;
}

const flush = () => new Promise((done) => setTimeout(done, 0));

describe('a stopped download', () => {
  it.each([
    ['background install', 'Download paused', true, (shell: ReturnType<typeof testShell>) => (backgroundInstall(shell), flush())],
    ['background install', 'Download canceled', false, (shell: ReturnType<typeof testShell>) => (backgroundInstall(shell), flush())],
    ['Install Game Patch', 'Download paused', true, installGamePatch],
    ['Install Game Patch', 'Download canceled', false, installGamePatch],
  ])('%s answering "%s" says so, never that the game could not be prepared', async (_flow, text, paused, run) => {
    const shell = signedInShell(failWith(text, paused ? 'paused' : 'canceled'));
    await run(shell);
    expect(shell.store.getState().status).toBe(text);
    expect(shell.store.getState().downloadPaused).toBe(paused);
  });

  it('Resume installs again through the usual flow and clears the pause once it runs', async () => {
    const shell = signedInShell(failWith('Download paused', 'paused'));
    await installGamePatch(shell);
    expect(shell.store.getState().downloadPaused).toBe(true);
    shell.nativeDouble.reply('install_game_update', installed());
    const statuses = recordStatuses(shell);
    await resumeDownload(shell);
    expect(shell.store.getState().downloadPaused).toBe(false);
    expect(statuses).toEqual(['Installed game 1.2.3 at /games/Korva.exe']);
    expect(shell.nativeDouble.names()).toEqual(['install_game_update', 'install_game_update']);
  });

  it('Pause and Cancel reach the host capabilities; a paused download is dropped at once', async () => {
    const downloads = fakeDownloads();
    const shell = signedInShell(failWith('Download paused', 'paused'), downloads);
    await pauseDownload(shell);
    expect(downloads.pause).toHaveBeenCalledTimes(1);
    await installGamePatch(shell);
    await cancelDownload(shell);
    expect(downloads.cancel).toHaveBeenCalledTimes(1);
    expect(shell.store.getState()).toMatchObject({ downloadPaused: false, status: 'Download canceled' });
  });

  it('a refused pause shows the host text', async () => {
    const shell = signedInShell(
      installed(),
      fakeDownloads({ pause: () => Promise.reject(new Error('calls from other frames are not allowed')) }),
    );
    await pauseDownload(shell);
    expect(shell.store.getState().status).toBe('calls from other frames are not allowed');
  });
});

describe('repair', () => {
  it('marks the game for repair, then installs the current version', async () => {
    const downloads = fakeDownloads();
    const shell = signedInShell(installed(), downloads);
    await repairGameFiles(shell);
    expect(downloads.markForRepair).toHaveBeenCalledTimes(1);
    expect(shell.nativeDouble.calls).toEqual([{ name: 'install_game_update', args: { manifest } }]);
    expect(shell.store.getState().status).toBe('Installed game 1.2.3 at /games/Korva.exe');
  });

  it('installs nothing when the marker could not be dropped', async () => {
    const shell = signedInShell(
      installed(),
      fakeDownloads({ markForRepair: () => Promise.reject(new Error('Permission denied (os error 13)')) }),
    );
    await repairGameFiles(shell);
    expect(shell.nativeDouble.calls).toEqual([]);
    expect(shell.store.getState().status).toBe('Permission denied (os error 13)');
  });
});

describe('the downloads capabilities', () => {
  it('use their own names, never a command name, and turn plain-text rejections into errors', async () => {
    const invoke = vi.fn(async (name: string) => {
      if (name === 'folders:open_game') throw 'Folder /games does not exist yet';
      return null;
    });
    const host = downloadsHost(invoke);
    await host.pause();
    await host.cancel();
    await host.verify();
    await host.markForRepair();
    await host.openLogsFolder();
    await expect(host.openGameFolder()).rejects.toThrow('Folder /games does not exist yet');
    expect(invoke.mock.calls.map(([name]) => name)).toEqual([
      'downloads:pause',
      'downloads:cancel',
      'downloads:verify',
      'downloads:repair',
      'folders:open_logs',
      'folders:open_game',
    ]);
  });
});

describe('a failed download', () => {
  it('offers Retry and Cancel: Retry installs again, Cancel drops what the download kept', async () => {
    const downloads = fakeDownloads();
    const shell = signedInShell(failWith('Not enough disk space for Korva 1.2.3: 10 MB needed, 3.1 MB free', 'no_space'), downloads);
    await installGamePatch(shell);
    expect(shell.store.getState().downloadFailed).toBe(true);
    expect(shell.store.getState().downloadPaused).toBe(false);

    shell.nativeDouble.reply('install_game_update', installed());
    await resumeDownload(shell);
    expect(shell.store.getState().downloadFailed).toBe(false);

    shell.nativeDouble.reply('install_game_update', failWith('Download failed with status 503 Service Unavailable for x'));
    await installGamePatch(shell);
    expect(shell.store.getState().downloadFailed).toBe(true);
    await cancelDownload(shell);
    expect(downloads.cancel).toHaveBeenCalledTimes(1);
    expect(shell.store.getState().downloadFailed).toBe(false);
    expect(shell.store.getState().status).toBe('Download canceled');
  });
});

describe('the download speed limit', () => {
  it.each([
    [{ enabled: false, megabytesPerSecond: 2 }, 0],
    [{ enabled: true, megabytesPerSecond: 2 }, 2_000_000],
    [{ enabled: true, megabytesPerSecond: 0.25 }, 300_000],
  ])('%j is kept for the machine and reaches the host as %i bytes per second', async (limit, bytes) => {
    const setLimit = vi.fn(async () => undefined);
    const shell = signedInShell(installed(), fakeDownloads({ setLimit }));
    await changeDownloadLimit(shell, limit);
    expect(setLimit).toHaveBeenLastCalledWith(bytes);
    expect(JSON.parse(localStorage.getItem('korva.downloadLimit.v1') ?? '{}')).toEqual(limit);
    // A fresh start hands the stored limit over again.
    setLimit.mockClear();
    await applyDownloadLimit(shell);
    expect(setLimit).toHaveBeenCalledWith(bytes);
  });

  it('a limit the host refuses is told, not lost', async () => {
    const shell = signedInShell(installed(), fakeDownloads({ setLimit: vi.fn(async () => Promise.reject(new Error('no'))) }));
    await changeDownloadLimit(shell, { enabled: true, megabytesPerSecond: 1 });
    expect(shell.store.getState().status).toBe('no');
    expect(shell.store.getState().downloadLimit).toEqual({ enabled: true, megabytesPerSecond: 1 });
  });
});
