import { act, fireEvent, render, screen } from '@testing-library/react';
import { useStore } from 'zustand';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeNative } from '../../test/fakeNative';
import { profileFixture } from '../../test/fakeService';
import { testShell } from '../../test/testShell';
import { accountKey, AccountStorageKeys } from '../api/storage';
import { DefaultAlertSettings } from '../model/alerts';
import type { AlertSettings } from '../model/alerts';
import type { ReleaseManifest } from '../model/records';
import { SettingsPanel } from '../screens/Settings/SettingsPanel';
import { alertPlayer } from './alerts';
import { backgroundInstall, InstallAlertAfterMs } from './flows';

const alert = (kind: 'match' | 'lobby' | 'message' | 'install') => ({ kind, title: 't', body: 'b' });

function shellFor({ focused = false, settings = DefaultAlertSettings }: { focused?: boolean; settings?: AlertSettings } = {}) {
  const shell = testShell({ hasFocus: () => focused, native: fakeNative() });
  shell.store.getState().actions.signedIn({ id: 'u-1', displayName: 'Ann' }, profileFixture());
  shell.store.getState().actions.alertSettingsChanged(settings);
  return shell;
}

afterEach(() => {
  localStorage.clear();
  vi.useRealTimers();
});

describe('calling the player back', () => {
  const off = (key: 'matchFound' | 'messages' | 'sound') => ({ ...DefaultAlertSettings, [key]: false });
  it.each([
    ['the window has the focus', { focused: true }, 'match', false, false],
    ['a match is found in the background', {}, 'match', true, true],
    ['match alerts are off: a found match', { settings: off('matchFound') }, 'match', false, false],
    ['match alerts are off: a launched lobby', { settings: off('matchFound') }, 'lobby', false, false],
    ['message alerts are off', { settings: off('messages') }, 'message', false, false],
    ['the sound is off', { settings: off('sound') }, 'message', true, false],
    ['an install finished', { settings: { ...DefaultAlertSettings, matchFound: false, messages: false } }, 'install', true, true],
  ] as const)('%s', (_, options, kind, asked, chimed) => {
    const shell = shellFor(options);
    alertPlayer(shell, alert(kind));
    expect(vi.mocked(shell.deps.requestAttention).mock.calls.length > 0).toBe(asked);
    expect(vi.mocked(shell.deps.playAlertSound).mock.calls.length > 0).toBe(chimed);
  });

  it('an install that took over a minute calls the player back; a quick one does not', async () => {
    vi.useFakeTimers();
    const manifest: ReleaseManifest = { gameVersion: '1.2.3', launcherVersion: '0.1.14', artifacts: [] };
    for (const [took, expected] of [
      [InstallAlertAfterMs - 1000, 0],
      [InstallAlertAfterMs + 1000, 1],
    ] as const) {
      const shell = shellFor();
      shell.nativeDouble.reply(
        'install_game_update',
        () => new Promise((done) => setTimeout(() => done({ version: '1.2.3', executable: 'Korva.exe' }), took)),
      );
      shell.store.getState().actions.manifestLoaded(manifest);
      backgroundInstall(shell);
      await vi.advanceTimersByTimeAsync(took);
      expect(shell.deps.requestAttention).toHaveBeenCalledTimes(expected);
    }
  });
});

describe('the alert settings', () => {
  it('are on at first, kept per account when changed in Settings, and another account starts with its own', () => {
    const shell = shellFor();
    function Shown() {
      const settings = useStore(shell.store, (state) => state.alertSettings);
      return (
        <SettingsPanel
          serviceUrl="http://service.test/api"
          status=""
          launcherLogPath=""
          manifest={null}
          downloadUrl={undefined}
          installGamePatch={async () => undefined}
          checkLauncherUpdate={async () => undefined}
          alertSettings={settings}
          alertSettingsChanged={shell.store.getState().actions.alertSettingsChanged}
        />
      );
    }
    render(<Shown />);
    for (const label of ['Alert me when a match is found', 'Alert me on new messages', 'Play a sound']) {
      expect(screen.getByRole('checkbox', { name: label })).toBeChecked();
    }
    fireEvent.click(screen.getByRole('checkbox', { name: 'Play a sound' }));
    expect(screen.getByRole('checkbox', { name: 'Play a sound' })).not.toBeChecked();
    expect(JSON.parse(localStorage.getItem(accountKey(AccountStorageKeys.alerts, 'u-1'))!)).toEqual({
      ...DefaultAlertSettings,
      sound: false,
    });

    act(() => shell.store.getState().actions.signedIn({ id: 'u-2', displayName: 'Bo' }, profileFixture({ id: 'u-2' })));
    expect(screen.getByRole('checkbox', { name: 'Play a sound' })).toBeChecked();
    act(() => shell.store.getState().actions.signedIn({ id: 'u-1', displayName: 'Ann' }, profileFixture()));
    expect(screen.getByRole('checkbox', { name: 'Play a sound' })).not.toBeChecked();

    // Messages alert from friends unless the player opens them to anyone; with message alerts off there is nothing to pick.
    const from = screen.getByRole('combobox', { name: 'Alert me on messages from:' });
    expect(from).toHaveValue('friends');
    fireEvent.change(from, { target: { value: 'anyone' } });
    expect(JSON.parse(localStorage.getItem(accountKey(AccountStorageKeys.alerts, 'u-1'))!)).toMatchObject({ messagesFrom: 'anyone' });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Alert me on new messages' }));
    expect(from).toBeDisabled();
  });
});
