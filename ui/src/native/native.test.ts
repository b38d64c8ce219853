import { afterEach, describe, expect, it, vi } from 'vitest';
import { recordStatuses, testShell } from '../../test/testShell';
import { checkLauncherUpdate } from '../shell/flows';
import { BrowserPreviewError, invokeNative, isDesktopHost, native } from './index';

afterEach(() => {
  delete window.__KORVA_HOST__;
});

describe('native commands', () => {
  it('outside the launcher window every command fails with an Error object', async () => {
    expect(isDesktopHost()).toBe(false);
    for (const call of [
      () => native.launcherLogPath(),
      () => native.installGameUpdate({ manifest: { gameVersion: '1', launcherVersion: '1', artifacts: [] } }),
    ]) {
      const failure = await call().catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(BrowserPreviewError);
      expect(failure).toBeInstanceOf(Error);
    }
  });

  it('passes name and argument object to the host and its answers and plain-text rejections back unchanged', async () => {
    const invoke = vi.fn(async (name: string) => {
      if (name === 'launcher_log_path') return '/logs/korva-launcher.log';
      throw 'command launch_korva missing required key args';
    });
    window.__KORVA_HOST__ = { invoke };
    expect(isDesktopHost()).toBe(true);
    await expect(invokeNative('launcher_log_path', {})).resolves.toBe('/logs/korva-launcher.log');
    const failure = await native
      .launchKorva({
        args: {
          mode: 'korva',
          role: 'host',
          matchId: 'm',
          authToken: 't',
          server: 'h:1',
          team: '0',
          faction: 'orcs',
          matchFactions: '6',
          displayName: 'A',
          reportUrl: '',
        },
      })
      .catch((error: unknown) => error);
    expect(failure).toBe('command launch_korva missing required key args');
    expect(invoke).toHaveBeenNthCalledWith(1, 'launcher_log_path', {});
    expect(invoke.mock.calls[1]?.[0]).toBe('launch_korva');
  });

  it('turns a host that throws synchronously into a rejection', async () => {
    window.__KORVA_HOST__ = {
      invoke: () => {
        throw 'bridge not ready';
      },
    };
    await expect(native.launcherLogPath()).rejects.toBe('bridge not ready');
  });
});

describe('launcher self-update through the host', () => {
  it.each([
    ['current', async () => null, ['Launcher is current']],
    ['an update', async () => ({ version: '0.2.0' }), ['Installing launcher 0.2.0', 'Launcher update installed. Restart Korva to finish.']],
    [
      'a failing check',
      async () => Promise.reject('update endpoint did not respond with a successful status code'),
      ['Updater unavailable: update endpoint did not respond with a successful status code'],
    ],
  ])('inside the window: %s', async (_name, invoke, statuses) => {
    window.__KORVA_HOST__ = { invoke: vi.fn(invoke) };
    const shell = testShell();
    const seen = recordStatuses(shell);
    await checkLauncherUpdate(shell);
    expect(seen).toEqual(statuses);
  });

  it('in a browser says the updater is unavailable in the preview', async () => {
    const shell = testShell();
    await checkLauncherUpdate(shell);
    expect(shell.store.getState().status).toBe('Updater unavailable in browser preview');
  });
});
