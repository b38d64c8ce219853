import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeNative } from '../../test/fakeNative';
import { profileFixture } from '../../test/fakeService';
import { testShell } from '../../test/testShell';
import { InstallProgressEvent } from '../model/installProgress';
import type { PlayerProfile, ReleaseManifest } from '../model/records';
import { AppShell } from '../shell/AppShell';
import { Views } from '../shell/views';

const manifest: ReleaseManifest = {
  gameVersion: '0.2.0',
  launcherVersion: '0.1.14',
  artifacts: [{ platform: 'windows', kind: 'game', url: 'https://cdn.example/game.zip', sha256: 'x' }],
};

const downloading = {
  install: 4,
  gameVersion: '0.2.0',
  phase: 'downloading',
  bytesDone: 312_000_000,
  bytesExpected: 1_400_000_000,
  chunk: 0,
  chunkCount: 0,
  entriesExtracted: 0,
  bytesPerSecond: 12_000_000,
  finished: false,
};

afterEach(() => {
  delete window.__KORVA_HOST__;
});

// A signed-in shell whose background install never answers, so the bars have something to follow.
function renderInstalling(native = fakeNative({ install_game_update: () => new Promise(() => undefined) })) {
  const { deps } = testShell({
    native,
    service: {
      hasSession: () => true,
      sessionToken: () => 'tok',
      getProfile: async () => profileFixture() as PlayerProfile,
      listLobbies: async () => [],
      getLatestRelease: async () => manifest,
    },
  });
  render(<AppShell deps={deps} />);
  return native;
}

const downloads = () => within(screen.getByRole('region', { name: 'Downloads' }));
const sidebar = () => within(screen.getByRole('complementary'));

describe('install progress bars', () => {
  it('follow the host announcements on the Command Center and in the sidebar, and leave when the install ends', async () => {
    const native = fakeNative({ install_game_update: () => new Promise(() => undefined) });
    native.install();
    renderInstalling(native);
    await screen.findByRole('heading', { name: 'Queue, lobby, update, launch.' });
    expect(screen.queryByRole('progressbar')).not.toBeInTheDocument();

    act(() => native.emit(InstallProgressEvent, downloading));
    const bar = downloads().getByRole('progressbar', { name: 'Downloading Korva 0.2.0' });
    expect(bar).toHaveAttribute('aria-valuenow', '22');
    expect(bar).toHaveAttribute('aria-valuetext', 'Downloading Korva 0.2.0, 312 MB of 1.4 GB, 12 MB/s, 2 min left');
    for (const text of ['312 MB of 1.4 GB', '12 MB/s', '2 min left']) expect(downloads().getByText(text)).toBeInTheDocument();
    const thin = sidebar().getByRole('progressbar', { name: 'Game install progress' });
    expect(thin).toHaveAttribute('aria-valuetext', bar.getAttribute('aria-valuetext'));

    // A second call that only waits for the lock does not take the bar from the running download.
    act(() => native.emit(InstallProgressEvent, { ...downloading, install: 5, phase: 'waiting', bytesDone: 0, bytesExpected: null }));
    expect(downloads().getByRole('progressbar')).toHaveAccessibleName('Downloading Korva 0.2.0');

    act(() =>
      native.emit(InstallProgressEvent, { ...downloading, phase: 'extracting', bytesDone: 0, bytesExpected: null, entriesExtracted: 12 }),
    );
    const unpacking = downloads().getByRole('progressbar', { name: 'Unpacking Korva 0.2.0' });
    expect(unpacking).not.toHaveAttribute('aria-valuenow');
    expect(downloads().getByText('12 files unpacked')).toBeInTheDocument();

    act(() => {
      native.emit(InstallProgressEvent, { ...downloading, phase: 'swapping', finished: true });
      native.emit(InstallProgressEvent, { ...downloading, install: 5, phase: 'waiting', finished: true });
    });
    await waitFor(() => expect(screen.queryByRole('progressbar')).not.toBeInTheDocument());
  });

  it('move the sidebar bar without redrawing a screen that shows no bars', async () => {
    const native = fakeNative({ install_game_update: () => new Promise(() => undefined) });
    native.install();
    renderInstalling(native);
    await screen.findByRole('heading', { name: 'Queue, lobby, update, launch.' });
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    const drawn = vi.spyOn(Views, 'settings');
    act(() => native.emit(InstallProgressEvent, downloading));
    act(() => native.emit(InstallProgressEvent, { ...downloading, bytesDone: 400_000_000 }));
    expect(sidebar().getByRole('progressbar', { name: 'Game install progress' })).toBeInTheDocument();
    expect(drawn).not.toHaveBeenCalled();
  });

  it('ignore announcements that are not snapshots', async () => {
    const native = fakeNative({ install_game_update: () => new Promise(() => undefined) });
    native.install();
    renderInstalling(native);
    await screen.findByRole('heading', { name: 'Queue, lobby, update, launch.' });
    act(() => {
      native.emit(InstallProgressEvent, { phase: 'downloading' });
      native.emit('install:other', downloading);
    });
    expect(screen.queryByRole('progressbar')).not.toBeInTheDocument();
  });

  it('show nothing outside the launcher window', async () => {
    renderInstalling();
    await screen.findByRole('heading', { name: 'Queue, lobby, update, launch.' });
    window.dispatchEvent(new CustomEvent('korva:host-event', { detail: { name: InstallProgressEvent, value: downloading } }));
    expect(screen.queryByRole('progressbar')).not.toBeInTheDocument();
  });
});
