import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ServiceBaseUrl } from '../../api/config';
import type { ReleaseManifest } from '../../model/records';
import { SettingsPanel } from './SettingsPanel';

const manifest: ReleaseManifest = { gameVersion: '1.2.3', launcherVersion: '0.1.14', artifacts: [] };

function renderPanel(overrides: Partial<Parameters<typeof SettingsPanel>[0]> = {}) {
  const props = {
    serviceUrl: ServiceBaseUrl,
    status: 'Korva game 1.2.3 is ready.',
    launcherLogPath: '',
    manifest: null,
    downloadUrl: undefined,
    installGamePatch: vi.fn(async () => undefined),
    checkLauncherUpdate: vi.fn(async () => undefined),
    ...overrides,
  };
  render(<SettingsPanel {...props} />);
  return props;
}

const value = (label: string) => within(screen.getByRole('region', { name: 'Settings' })).getByText(label).nextElementSibling?.textContent;

describe('Settings', () => {
  it.each([
    ['in a browser without a manifest', {}, ['0.1.0', '0.1.0', 'Available in the desktop launcher'], false, false],
    [
      'in the launcher with a manifest and a download',
      { manifest, launcherLogPath: '/logs/korva-launcher.log', downloadUrl: 'https://cdn.example/game.zip' },
      ['0.1.14', '1.2.3', '/logs/korva-launcher.log'],
      true,
      true,
    ],
  ])('%s', (_name, overrides, [launcher, game, log], note, link) => {
    renderPanel(overrides);
    expect([value('API'), value('Install path'), value('Launcher version'), value('Game version'), value('Log'), value('Status')]).toEqual([
      ServiceBaseUrl,
      'Managed by launcher',
      launcher,
      game,
      log,
      'Korva game 1.2.3 is ready.',
    ]);
    expect(screen.queryByText('Unity logs are written beside this launcher log.') !== null).toBe(note);
    expect(screen.queryByRole('link', { name: 'Korva artifact link' }) !== null).toBe(link);
  });

  it('the buttons run their flows and stay disabled until the flow ends', async () => {
    let finish: () => void = () => undefined;
    const installGamePatch = vi.fn(() => new Promise<void>((done) => (finish = done)));
    const props = renderPanel({ installGamePatch });
    const install = screen.getByRole('button', { name: 'Install Game Patch' });
    await userEvent.click(install);
    expect(install).toBeDisabled();
    finish();
    await vi.waitFor(() => expect(install).toBeEnabled());
    await userEvent.click(screen.getByRole('button', { name: 'Check Launcher Update' }));
    expect(props.checkLauncherUpdate).toHaveBeenCalledTimes(1);
  });
});
