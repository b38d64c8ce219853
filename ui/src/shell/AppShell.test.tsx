import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, profileFixture } from '../../test/fakeService';
import { StorageKeys } from '../api/storage';
import { forgetToken, loadTokenFromStorage } from '../api/tokenStore';
import { DemoLobbies } from '../model/play';
import { AppShell, LobbyPollIntervalMs } from './AppShell';
import { SessionNotRememberedText } from './session';

const manifest = {
  gameVersion: '1.2.3',
  launcherVersion: '0.1.14',
  artifacts: [{ platform: 'windows', kind: 'game', url: 'https://cdn/game.zip', sha256: 'x' }],
};
const lobby = { ...DemoLobbies[0], id: 'l-1', name: 'Service lobby', members: [] };

function storeSession(token = 'tok-1') {
  localStorage.setItem(StorageKeys.session, token);
  loadTokenFromStorage();
}

function baseRoutes() {
  return {
    'GET /factions': { body: [] as unknown[] },
    'GET /releases/latest?platform=linux': { body: manifest },
    'GET /me/profile': { body: profileFixture() },
    'GET /lobbies': { body: [lobby] },
  };
}

// The launcher window's bridge; the session row answers from a keyring in memory unless `keyring` is null (none answers).
function installHost(
  invoke: (name: string, args: Record<string, unknown>) => Promise<unknown>,
  keyring: { token: string | null } | null = { token: null },
) {
  const spy = vi.fn(async (name: string, args: Record<string, unknown>) => {
    if (name !== 'session:keyring') return invoke(name, args);
    if (!keyring) throw { code: 'unavailable', text: 'Sign-in cannot be remembered on this computer: no keyring' };
    if (args.op === 'read') return { token: keyring.token };
    keyring.token = args.op === 'write' ? String(args.token) : null;
    return null;
  });
  window.__KORVA_HOST__ = { invoke: spy };
  return spy;
}

beforeEach(() => {
  forgetToken();
  vi.stubGlobal('navigator', { ...navigator, platform: 'Linux x86_64' });
});
afterEach(() => {
  delete window.__KORVA_HOST__;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const lobbyPolls = (service: ReturnType<typeof fakeService>) => service.paths().filter((p) => p === 'GET /lobbies').length;

describe('start-up', () => {
  it('without a session shows the sign-in screen, the guest and no profile request', async () => {
    const service = fakeService(baseRoutes());
    render(<AppShell />);
    // No view is open above the sign-in form, and the guest is not shown online.
    expect(screen.getByRole('heading', { level: 1, name: 'Korva' })).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Log in' })).toBeInTheDocument();
    expect(screen.getByLabelText('Player')).toHaveTextContent('Guest');
    expect(screen.getByLabelText('Player').querySelector('.online-dot')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Log out' })).not.toBeInTheDocument();
    await waitFor(() => expect(screen.getByText('Launcher 0.1.14')).toBeInTheDocument());
    expect(screen.getByText('1.2.3')).toBeInTheDocument();
    expect(service.paths()).not.toContain('GET /me/profile');
    expect(service.paths()).toEqual(expect.arrayContaining(['GET /factions', 'GET /releases/latest?platform=linux']));
  });

  it('restores a stored session: name, status, lobby list', async () => {
    storeSession();
    const service = fakeService(baseRoutes());
    render(<AppShell />);
    await waitFor(() => expect(screen.getByLabelText('Player')).toHaveTextContent('Ann'));
    expect(screen.getByRole('status')).toHaveTextContent('Signed in as Ann');
    expect(service.calls.find((c) => c.path === '/me/profile')?.headers.get('authorization')).toBe('Bearer tok-1');
    await waitFor(() => expect(lobbyPolls(service)).toBe(1));
  });

  it.each([
    ['the profile is refused', { 'GET /me/profile': { status: 401, statusText: 'Unauthorized', body: { error: 'Invalid session' } } }],
    ['only the lobby list fails', { 'GET /lobbies': { status: 500, statusText: 'Internal Server Error', body: {} } }],
  ])('signs out with "Session expired" when %s', async (_name, overrides) => {
    storeSession();
    localStorage.setItem(StorageKeys.email, 'ann@example.com');
    fakeService({ ...baseRoutes(), ...overrides });
    render(<AppShell />);
    await waitFor(() => expect(localStorage.getItem(StorageKeys.session)).toBeNull());
    expect(localStorage.getItem(StorageKeys.email)).toBeNull();
    expect(screen.getByLabelText('Player')).toHaveTextContent('Guest');
    expect(screen.getByRole('heading', { name: 'Log in' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Log out' })).not.toBeInTheDocument();
  });

  it('replaces a stored quick-tunnel host endpoint with the default', () => {
    localStorage.setItem(StorageKeys.hostEndpoint, 'wild-cat.trycloudflare.com:443');
    fakeService(baseRoutes());
    render(<AppShell />);
    expect(localStorage.getItem(StorageKeys.hostEndpoint)).toBe('127.0.0.1:7777');
  });
});

describe('signed in', () => {
  it('a stale restore that fails after a fresh sign-in leaves the new session alone', async () => {
    storeSession('stale');
    let refuseStale: () => void = () => undefined;
    fakeService({
      ...baseRoutes(),
      'GET /me/profile': (call) =>
        call.headers.get('authorization') === 'Bearer stale'
          ? new Promise((done) => {
              refuseStale = () => done({ status: 401, statusText: 'Unauthorized', body: { error: 'Invalid session' } });
            })
          : { body: profileFixture() },
      'POST /auth/email/login': { body: { token: 'fresh', user: { id: 'u-1', displayName: 'Ann' } } },
    });
    render(<AppShell />);
    const u = userEvent.setup();
    await u.type(screen.getByLabelText('Password'), 'password1{Enter}');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Log out' })).toBeInTheDocument());
    await act(async () => refuseStale());
    expect(screen.getByRole('button', { name: 'Log out' })).toBeInTheDocument();
    expect(localStorage.getItem(StorageKeys.session)).toBe('fresh');
  });

  it('after signing in the focus lands on the view heading, not the page body', async () => {
    fakeService({ ...baseRoutes(), 'POST /auth/email/login': { body: { token: 't', user: { id: 'u-1', displayName: 'Ann' } } } });
    render(<AppShell />);
    const u = userEvent.setup();
    await u.type(screen.getByLabelText('Password'), 'password1{Enter}');
    await waitFor(() => expect(screen.getByRole('heading', { level: 1, name: 'Command Center' })).toHaveFocus());
  });

  it('shows the demo lobby until a list arrives', async () => {
    fakeService({
      ...baseRoutes(),
      'GET /lobbies': { status: 500, statusText: 'Internal Server Error', body: {} },
      'POST /auth/email/login': { body: { token: 't', user: { id: 'u-1', displayName: 'Ann' } } },
    });
    render(<AppShell />);
    const u = userEvent.setup();
    await u.type(screen.getByLabelText('Password'), 'password1{Enter}');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Log out' })).toBeInTheDocument());
    await u.click(screen.getByRole('button', { name: 'Multiplayer' }));
    expect(await screen.findByText(/Evening scrims/)).toBeInTheDocument();
  });

  it('polls the lobby list every 2.5 s only while signed in, and log out stops it', async () => {
    vi.useFakeTimers();
    storeSession();
    localStorage.setItem(StorageKeys.activeMatchId, 'm-7');
    localStorage.setItem(StorageKeys.hostEndpoint, '10.0.0.5');
    const service = fakeService(baseRoutes());
    render(<AppShell />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByLabelText('Player')).toHaveTextContent('Ann');
    expect(lobbyPolls(service)).toBe(1);

    await act(async () => {
      await vi.advanceTimersByTimeAsync(LobbyPollIntervalMs * 2);
    });
    expect(lobbyPolls(service)).toBe(3);

    await act(async () => {
      screen.getByRole('button', { name: 'Log out' }).click();
    });
    expect(screen.getByLabelText('Player')).toHaveTextContent('Guest');
    expect(localStorage.getItem(StorageKeys.session)).toBeNull();
    expect(localStorage.getItem(StorageKeys.activeMatchId)).toBeNull();
    expect(localStorage.getItem(StorageKeys.hostEndpoint)).toBe('10.0.0.5');
    expect(screen.getByRole('heading', { name: 'Log in' })).toBeInTheDocument();

    await act(async () => {
      await vi.advanceTimersByTimeAsync(LobbyPollIntervalMs * 4);
    });
    expect(lobbyPolls(service)).toBe(3);
  });

  it('keeps the current view across log out and sign-in', async () => {
    storeSession();
    fakeService({ ...baseRoutes(), 'POST /auth/email/login': { body: { token: 'tok-2', user: { id: 'u-1', displayName: 'Ann' } } } });
    render(<AppShell />);
    const u = userEvent.setup();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Log out' })).toBeInTheDocument());
    await u.click(screen.getByRole('button', { name: 'Settings' }));
    expect(screen.getByRole('heading', { level: 1, name: 'Settings' })).toBeInTheDocument();
    await u.click(screen.getByRole('button', { name: 'Log out' }));
    expect(screen.getByRole('heading', { level: 1, name: 'Korva' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Settings' })).toHaveAttribute('aria-current', 'page');

    await u.type(screen.getByLabelText('Email'), 'ann@example.com');
    await u.type(screen.getByLabelText('Password'), 'password1{Enter}');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Log out' })).toBeInTheDocument());
    const panel = screen.getByRole('region', { name: 'Settings' });
    expect(within(panel).getByText('Signed in as Ann')).toBeInTheDocument();
  });
});

describe('the session in the keyring', () => {
  it('moves a token an older launcher left in local storage to the keyring once, and keeps every later one there only', async () => {
    const service = fakeService({
      ...baseRoutes(),
      'POST /auth/email/login': { body: { token: 'tok-2', user: { id: 'u-1', displayName: 'Ann' } } },
    });
    localStorage.setItem(StorageKeys.session, 'tok-old');
    const keyring = { token: null as string | null };
    installHost(async () => '', keyring);
    loadTokenFromStorage();
    render(<AppShell />);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Log out' })).toBeInTheDocument());
    expect(service.calls.find((call) => call.path === '/me/profile')?.headers.get('authorization')).toBe('Bearer tok-old');
    expect(localStorage.getItem(StorageKeys.session)).toBeNull();
    expect(keyring.token).toBe('tok-old');

    const u = userEvent.setup();
    await u.click(screen.getByRole('button', { name: 'Log out' }));
    await waitFor(() => expect(keyring.token).toBeNull());
    await u.type(screen.getByLabelText('Email'), 'ann@example.com');
    await u.type(screen.getByLabelText('Password'), 'password1{Enter}');
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Signed in as Ann'));
    expect(keyring.token).toBe('tok-2');
    expect(Object.values(localStorage).join()).not.toContain('tok-');
  });

  it('restores from the keyring at start, with nothing in local storage', async () => {
    const service = fakeService(baseRoutes());
    installHost(async () => '', { token: 'tok-kept' });
    loadTokenFromStorage();
    render(<AppShell />);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Log out' })).toBeInTheDocument());
    expect(service.calls.find((call) => call.path === '/me/profile')?.headers.get('authorization')).toBe('Bearer tok-kept');
  });

  it('without a keyring signs in for this run only, keeps the token out of local storage and tells the player', async () => {
    fakeService({ ...baseRoutes(), 'POST /auth/email/login': { body: { token: 'tok-2', user: { id: 'u-1', displayName: 'Ann' } } } });
    localStorage.setItem(StorageKeys.session, 'tok-old');
    installHost(async () => '', null);
    loadTokenFromStorage();
    render(<AppShell />);
    // The old token still signs this run in; it is gone from local storage all the same.
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent(SessionNotRememberedText));
    expect(screen.getByRole('button', { name: 'Log out' })).toBeInTheDocument();
    expect(localStorage.getItem(StorageKeys.session)).toBeNull();
  });
});

describe('native side', () => {
  it('in a browser the log path stays empty and no install runs', async () => {
    storeSession();
    fakeService(baseRoutes());
    render(<AppShell />);
    const u = userEvent.setup();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Log out' })).toBeInTheDocument());
    await u.click(screen.getByRole('button', { name: 'Settings' }));
    expect(screen.getByText('Available in the desktop launcher')).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('Signed in as Ann');
    await u.click(screen.getByRole('button', { name: 'Check for updates' }));
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Updater unavailable in browser preview'));
  });

  it('in the launcher window asks for the log path and installs once per game version', async () => {
    storeSession();
    fakeService({ ...baseRoutes(), 'POST /auth/email/login': { body: { token: 'tok-2', user: { id: 'u-1', displayName: 'Ann' } } } });
    const invoke = installHost(async (name) => {
      if (name === 'launcher_log_path') return '/home/ann/.local/share/com.korva.launcher/logs/korva-launcher.log';
      if (name === 'install_game_update') return { version: '1.2.3', executable: '/games/Korva.exe' };
      throw 'unexpected';
    });
    render(<AppShell />);
    const u = userEvent.setup();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Log out' })).toBeInTheDocument());
    await u.click(screen.getByRole('button', { name: 'Settings' }));
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Korva game 1.2.3 is ready.'));
    expect(screen.getByText(/korva-launcher\.log$/)).toBeInTheDocument();
    expect(invoke).toHaveBeenCalledWith('install_game_update', { manifest });
    expect(invoke).toHaveBeenCalledWith('launcher_log_path', {});

    await u.click(screen.getByRole('button', { name: 'Log out' }));
    await u.type(screen.getByLabelText('Password'), 'password1{Enter}');
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Signed in as Ann'));
    expect(invoke.mock.calls.filter(([name]) => name === 'install_game_update')).toHaveLength(1);
  });

  it('shows the fixed text for a native install failure and tries again at the next sign-in', async () => {
    storeSession();
    fakeService({ ...baseRoutes(), 'POST /auth/email/login': { body: { token: 'tok-2', user: { id: 'u-1', displayName: 'Ann' } } } });
    const invoke = installHost(async (name) => {
      if (name === 'install_game_update') throw 'disk full (os error 28)';
      return '';
    });
    render(<AppShell />);
    const u = userEvent.setup();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Log out' })).toBeInTheDocument());
    await u.click(screen.getByRole('button', { name: 'Settings' }));
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Could not prepare game files'));

    await u.click(screen.getByRole('button', { name: 'Log out' }));
    await u.type(screen.getByLabelText('Password'), 'password1{Enter}');
    await waitFor(() => expect(invoke.mock.calls.filter(([name]) => name === 'install_game_update')).toHaveLength(2));
  });
});
