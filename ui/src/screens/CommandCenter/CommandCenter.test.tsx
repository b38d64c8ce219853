import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeNative, installed } from '../../../test/fakeNative';
import { fakeService, profileFixture } from '../../../test/fakeService';
import { testShell } from '../../../test/testShell';
import { updateOnboarding } from '../../api/profile';
import type { PlayerProfile, ReleaseManifest } from '../../model/records';
import { AppShell } from '../../shell/AppShell';

afterEach(() => vi.unstubAllGlobals());

const chunked: ReleaseManifest = {
  gameVersion: '1.2.3',
  launcherVersion: '0.1.14',
  artifacts: [
    {
      platform: 'windows',
      kind: 'game',
      url: 'https://cdn.example/whole.zip',
      sha256: 'x',
      chunks: [{ index: 0, url: 'https://cdn.example/part0', sha256: 'a' }],
    },
  ],
};

// A signed-in shell over fakes; the manifest request answers with the given manifest or fails.
function renderSignedIn(manifest: ReleaseManifest | null, profile = profileFixture() as PlayerProfile, native = fakeNative()) {
  const { deps } = testShell({
    native,
    service: {
      hasSession: () => true,
      sessionToken: () => 'tok',
      getProfile: async () => profile,
      listLobbies: async () => [],
      // The Bootcamp preference goes to the service behind fetch, which each test answers.
      updateOnboarding,
      getLatestRelease: async () => {
        if (!manifest) throw new Error('Not Found');
        return manifest;
      },
    },
  });
  render(<AppShell deps={deps} />);
}

const downloads = () => within(screen.getByRole('region', { name: 'Downloads' }));
const row = (label: string) => downloads().getByText(label).nextElementSibling?.textContent;

describe('Command Center', () => {
  it('without a manifest shows 0.1.0, no download link, and the install reports the missing manifest', async () => {
    const native = fakeNative({ install_game_update: installed() });
    renderSignedIn(null, profileFixture() as PlayerProfile, native);
    await screen.findByRole('heading', { name: 'Queue, lobby, update, launch.' });
    expect([row('Platform'), row('Launcher'), row('Game')]).toEqual(['linux', '0.1.0', '0.1.0']);
    expect(downloads().queryByRole('link')).not.toBeInTheDocument();
    await userEvent.click(downloads().getByRole('button', { name: 'Install Game Patch' }));
    expect(screen.getByRole('status')).toHaveTextContent('Release manifest is not loaded yet');
    expect(native.names()).not.toContain('install_game_update');
  });

  it('with a chunked game links its first chunk, and the paragraph follows the background install', async () => {
    const native = fakeNative({ install_game_update: installed('1.2.3', '/games/Korva.exe') });
    renderSignedIn(chunked, profileFixture() as PlayerProfile, native);
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Korva game 1.2.3 is ready.'));
    expect(downloads().getByRole('link', { name: 'Open Korva download' })).toHaveAttribute('href', 'https://cdn.example/part0');
    expect([row('Launcher'), row('Game')]).toEqual(['0.1.14', '1.2.3']);
    await userEvent.click(downloads().getByRole('button', { name: 'Install Game Patch' }));
    expect(screen.getByRole('status')).toHaveTextContent('Installed game 1.2.3 at /games/Korva.exe');
  });

  it('Dismiss sends the preference and the callout goes at once', async () => {
    const service = fakeService({
      'PATCH /me/onboarding': { body: profileFixture({ onboarding: { tutorialRecommended: false, tutorialDismissed: true } }) },
    });
    renderSignedIn(chunked, profileFixture() as PlayerProfile, fakeNative({ install_game_update: installed() }));
    await screen.findByRole('heading', { name: 'Start with Bootcamp.' });
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    await waitFor(() => expect(screen.queryByRole('heading', { name: 'Start with Bootcamp.' })).not.toBeInTheDocument());
    expect(service.calls[0]?.body).toEqual({ tutorialDismissed: true });
    expect(screen.getByRole('status')).toHaveTextContent('Bootcamp recommendation dismissed');
  });

  it('a failed Dismiss keeps the callout and says why', async () => {
    fakeService({ 'PATCH /me/onboarding': { status: 503, statusText: 'Service Unavailable', raw: '' } });
    renderSignedIn(chunked);
    await userEvent.click(await screen.findByRole('button', { name: 'Dismiss' }));
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Service Unavailable'));
    expect(screen.getByRole('heading', { name: 'Start with Bootcamp.' })).toBeInTheDocument();
  });

  it('shows no callout when the profile does not recommend Bootcamp', async () => {
    renderSignedIn(chunked, profileFixture({ onboarding: { tutorialRecommended: false } }) as PlayerProfile);
    await screen.findByRole('heading', { name: 'Queue, lobby, update, launch.' });
    expect(screen.queryByRole('heading', { name: 'Start with Bootcamp.' })).not.toBeInTheDocument();
  });

  it('Open Bootcamp switches to the Bootcamp view', async () => {
    renderSignedIn(chunked);
    await userEvent.click(await screen.findByRole('button', { name: 'Open Bootcamp' }));
    expect(screen.getByRole('heading', { level: 1, name: 'Bootcamp' })).toBeInTheDocument();
  });
});
