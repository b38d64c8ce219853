import { afterEach, describe, expect, it, vi } from 'vitest';
import { failWith, fakeNative, installed } from '../../test/fakeNative';
import { recordStatuses, testShell } from '../../test/testShell';
import { StorageKeys } from '../api/storage';
import { DefaultFactions } from '../model/factions';
import type { Faction, LaunchToken, Lobby, PlayerProfile, ReleaseManifest } from '../model/records';
import { CampaignStages } from '../model/singlePlayer';
import { autoLaunchLobby, backgroundInstall, installGamePatch, launchArgsFromToken, launchMultiplayer, launchSinglePlayer } from './flows';
import { LobbyPollIntervalMs, logOut, runShell } from './session';

const manifest: ReleaseManifest = { gameVersion: '1.2.3', launcherVersion: '0.1.14', artifacts: [] };

const token = (overrides: Partial<LaunchToken> = {}): LaunchToken => ({
  userId: 'u-1',
  matchId: 'm-1',
  token: 'secret',
  role: 'client',
  serverEndpoint: '10.0.0.5:7777',
  team: 1,
  factionId: 'orcs',
  matchFactions: '6,9',
  displayName: 'Ann',
  ...overrides,
});

const lobby = (id: string, createdAt: string, status = 'launched', members = ['u-1']): Lobby => ({
  id,
  name: `Lobby ${id}`,
  size: 1,
  privacy: 'public',
  mapId: 'forest-basin',
  status,
  createdAt,
  members: members.map((userId, slot) => ({
    userId,
    displayName: userId,
    team: 0,
    slot,
    factionId: null,
    ready: true,
    isHost: slot === 0,
  })),
});

// A deferred answer the test settles when it wants to.
function later<T>() {
  let settle!: { resolve: (value: T) => void; reject: (failure: unknown) => void };
  const promise = new Promise<T>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

function signIn(shell: ReturnType<typeof testShell>, withManifest: ReleaseManifest | null = manifest) {
  shell.store.setState({ userName: 'Ann', userId: 'u-1', manifest: withManifest, signedIn: true });
}

const flush = () => new Promise((done) => setTimeout(done, 0));

afterEach(() => {
  vi.useRealTimers();
});

describe('LaunchArgs from a launch token', () => {
  it.each([
    ['team 1 as text', token({ team: 1 }), { team: '1', role: 'client' }],
    ['team 0 as text', token({ team: 0, role: 'host' }), { team: '0', role: 'host' }],
  ])('%s', (_name, value, expected) => {
    expect(launchArgsFromToken(value, 'http://service.test/api')).toEqual({
      mode: 'korva',
      matchId: 'm-1',
      authToken: 'secret',
      server: '10.0.0.5:7777',
      faction: 'orcs',
      matchFactions: '6,9',
      displayName: 'Ann',
      reportUrl: 'http://service.test/api',
      ...expected,
    });
  });
});

describe('background install', () => {
  it('runs once per platform and game version, and again at the next sign-in after a failure', async () => {
    const native = fakeNative({ install_game_update: failWith('disk full (os error 28)') });
    const shell = testShell({ native });
    const stop = runShell(shell);
    const statuses = recordStatuses(shell);
    signIn(shell);
    await flush();
    expect(statuses).toEqual(['Preparing Korva 1.2.3. Downloading game files if needed...', 'Could not prepare game files']);

    logOut(shell);
    native.reply('install_game_update', installed());
    signIn(shell);
    await flush();
    expect(shell.store.getState().status).toBe('Korva game 1.2.3 is ready.');

    logOut(shell);
    signIn(shell);
    await flush();
    expect(native.names().filter((name) => name === 'install_game_update')).toHaveLength(2);
    expect(native.calls.find((call) => call.name === 'install_game_update')?.args).toEqual({ manifest });
    stop();
  });

  it('a new game version is a new key', async () => {
    const native = fakeNative({ install_game_update: installed() });
    const shell = testShell({ native });
    const stop = runShell(shell);
    signIn(shell);
    await flush();
    shell.store.getState().actions.manifestLoaded({ ...manifest, gameVersion: '1.2.4' });
    await flush();
    const installs = native.calls.filter((call) => call.name === 'install_game_update');
    expect(installs.map((call) => (call.args.manifest as ReleaseManifest).gameVersion)).toEqual(['1.2.3', '1.2.4']);
    stop();
  });

  it('outside the launcher window installs nothing', () => {
    const shell = testShell({ isDesktopHost: () => false });
    signIn(shell);
    backgroundInstall(shell);
    expect(shell.nativeDouble.calls).toEqual([]);
  });

  it.each([
    ['signed out', (shell: ReturnType<typeof testShell>) => logOut(shell)],
    ['the manifest changed', (shell: ReturnType<typeof testShell>) => shell.store.getState().actions.manifestLoaded({ ...manifest })],
  ])('an answer that arrives after %s sets no status', async (_name, change) => {
    const answer = later<unknown>();
    const shell = testShell({ native: fakeNative({ install_game_update: () => answer.promise }), isDesktopHost: () => true });
    signIn(shell);
    backgroundInstall(shell);
    change(shell);
    const before = shell.store.getState().status;
    answer.reject('late failure');
    await flush();
    expect(shell.store.getState().status).toBe(before);
    expect(shell.memory.installKeys.size).toBe(0);
  });
});

describe('launchMultiplayer', () => {
  it('installs, launches with the token, remembers the match and says where', async () => {
    const native = fakeNative({ install_game_update: installed('1.2.3', '/games/Korva.exe'), launch_korva: null });
    const shell = testShell({ native });
    signIn(shell);
    const statuses = recordStatuses(shell);
    await launchMultiplayer(shell, token({ role: 'host' }));
    expect(native.names()).toEqual(['install_game_update', 'launch_korva']);
    expect(native.calls[1]?.args).toEqual({ args: launchArgsFromToken(token({ role: 'host' }), 'http://service.test/api') });
    expect(statuses).toEqual([
      'Checking Korva game files...',
      'Launching game 1.2.3 from /games/Korva.exe',
      'Hosting m-1 at 10.0.0.5:7777',
    ]);
    expect(shell.store.getState().activeMatchId).toBe('m-1');
    expect(localStorage.getItem(StorageKeys.activeMatchId)).toBe('m-1');
  });

  it.each([
    [
      'a native install failure shows the fixed text',
      { install_game_update: failWith('checksum mismatch') },
      ['install_game_update'],
      'Could not launch Korva client 10.0.0.5:7777',
    ],
    [
      'a native launch failure shows the fixed text',
      { install_game_update: installed(), launch_korva: failWith('spawn failed') },
      ['install_game_update', 'launch_korva'],
      'Could not launch Korva client 10.0.0.5:7777',
    ],
    [
      'an error object shows its message',
      { install_game_update: () => Promise.reject(new Error('launch_korva is only available in the Korva desktop launcher')) },
      ['install_game_update'],
      'launch_korva is only available in the Korva desktop launcher',
    ],
  ])('%s and keeps the watched match', async (_name, replies, commands, text) => {
    localStorage.setItem(StorageKeys.activeMatchId, 'm-0');
    const native = fakeNative(replies);
    const shell = testShell({ native });
    signIn(shell);
    await launchMultiplayer(shell, token());
    expect(native.names()).toEqual(commands);
    expect(shell.store.getState().status).toBe(text);
    expect(shell.store.getState().activeMatchId).toBe('m-0');
  });

  it('without a manifest invokes nothing', async () => {
    const shell = testShell();
    signIn(shell, null);
    await launchMultiplayer(shell, token());
    expect(shell.nativeDouble.calls).toEqual([]);
    expect(shell.store.getState().status).toBe('Release manifest is not loaded yet');
  });
});

describe('auto-launch of a launched lobby', () => {
  it('launches only the newer of two launched lobbies, and only once', async () => {
    const getLobbyLaunch = vi.fn(async (lobbyId: string) => ({ launchToken: token({ matchId: `match-${lobbyId}` }) }));
    const native = fakeNative({ install_game_update: installed(), launch_korva: null });
    const shell = testShell({ native, service: { getLobbyLaunch } });
    const stop = runShell(shell);
    signIn(shell);
    const older = lobby('old', '2026-03-01T10:00:00.000Z');
    const newer = lobby('new', '2026-03-01T11:00:00.000Z');
    const notMine = lobby('other', '2026-03-01T12:00:00.000Z', 'launched', ['u-2']);
    shell.store.getState().actions.lobbiesLoaded([older, newer, notMine]);
    await flush();
    shell.store.getState().actions.lobbiesLoaded([older, newer, notMine]);
    await flush();
    expect(getLobbyLaunch.mock.calls).toEqual([['new']]);
    expect(shell.store.getState().activeLobbyId).toBe('new');
    expect(native.names().filter((name) => name === 'launch_korva')).toHaveLength(1);
    expect(shell.store.getState().activeMatchId).toBe('match-new');
    stop();
  });

  it('a failed token request shows its text and is tried again on the next list', async () => {
    const getLobbyLaunch = vi.fn().mockRejectedValueOnce('offline').mockResolvedValue({ launchToken: token() });
    const shell = testShell({ native: fakeNative({ install_game_update: installed(), launch_korva: null }), service: { getLobbyLaunch } });
    signIn(shell);
    shell.store.getState().actions.lobbiesLoaded([lobby('l-1', '2026-03-01T10:00:00.000Z')]);
    autoLaunchLobby(shell);
    await flush();
    expect(shell.store.getState().status).toBe('Could not retrieve launch token');
    autoLaunchLobby(shell);
    await flush();
    expect(getLobbyLaunch).toHaveBeenCalledTimes(2);
    expect(shell.store.getState().status).toBe('Joining m-1 at 10.0.0.5:7777');
  });

  it("the host's own start and the auto-launch of its lobby start the game once; Relaunch still launches", async () => {
    const hosting = token({ role: 'host', matchId: 'm-9' });
    const getLobbyLaunch = vi.fn(async () => ({ launchToken: hosting }));
    const native = fakeNative({ install_game_update: installed(), launch_korva: null });
    const shell = testShell({ native, service: { getLobbyLaunch } });
    const stop = runShell(shell);
    signIn(shell);
    const launches = () => native.names().filter((name) => name === 'launch_korva').length;
    // The start reloads the list (now "launched"), then launches from its own answer.
    shell.store.getState().actions.lobbiesLoaded([lobby('l-9', '2026-03-01T10:00:00.000Z')]);
    await launchMultiplayer(shell, hosting);
    await flush();
    expect(getLobbyLaunch).toHaveBeenCalledTimes(1);
    expect(launches()).toBe(1);
    expect(shell.store.getState().status).toBe('Hosting m-9 at 10.0.0.5:7777');

    // A list that turns launched only after the host's launch finished leaves its status as it was.
    shell.store.getState().actions.lobbiesLoaded([lobby('l-10', '2026-03-01T11:00:00.000Z')]);
    getLobbyLaunch.mockResolvedValueOnce({ launchToken: hosting });
    await flush();
    expect(launches()).toBe(1);
    expect(shell.store.getState().status).toBe('Hosting m-9 at 10.0.0.5:7777');

    await launchMultiplayer(shell, hosting);
    expect(launches()).toBe(2);
    stop();
  });

  it("the auto-launch answering before the host's own start: the start's launch is the one skipped", async () => {
    const hosting = token({ role: 'host', matchId: 'm-9' });
    const native = fakeNative({ install_game_update: installed(), launch_korva: null });
    const shell = testShell({ native, service: { getLobbyLaunch: async () => ({ launchToken: hosting }) } });
    signIn(shell);
    // A poll saw the lobby launched while the start's answer was still on its way.
    shell.store.getState().actions.lobbiesLoaded([lobby('l-9', '2026-03-01T10:00:00.000Z')]);
    autoLaunchLobby(shell);
    await flush();
    await launchMultiplayer(shell, hosting, { once: true });
    await flush();
    expect(native.names().filter((name) => name === 'launch_korva')).toHaveLength(1);
    expect(shell.store.getState().status).toBe('Hosting m-9 at 10.0.0.5:7777');
  });

  it('a launch that failed does not keep the auto-launch from trying that match', async () => {
    const native = fakeNative({ install_game_update: failWith('disk full'), launch_korva: null });
    const shell = testShell({ native, service: { getLobbyLaunch: async () => ({ launchToken: token() }) } });
    signIn(shell);
    await launchMultiplayer(shell, token());
    expect(shell.store.getState().status).toBe('Could not launch Korva client 10.0.0.5:7777');
    native.reply('install_game_update', installed());
    shell.store.getState().actions.lobbiesLoaded([lobby('l-1', '2026-03-01T10:00:00.000Z')]);
    autoLaunchLobby(shell);
    await flush();
    expect(native.names().filter((name) => name === 'launch_korva')).toHaveLength(1);
  });

  it('drops a token that arrives after sign-out: no launch, no status', async () => {
    const answer = later<{ launchToken: LaunchToken }>();
    const shell = testShell({ service: { getLobbyLaunch: () => answer.promise } });
    signIn(shell);
    shell.store.getState().actions.lobbiesLoaded([lobby('l-1', '2026-03-01T10:00:00.000Z')]);
    autoLaunchLobby(shell);
    expect(shell.store.getState().status).toBe('Launching Lobby l-1...');
    logOut(shell);
    answer.resolve({ launchToken: token() });
    await flush();
    expect(shell.nativeDouble.calls).toEqual([]);
    expect(shell.store.getState().status).toBe('Logged out');
  });
});

describe('launchSinglePlayer', () => {
  const profile = { id: 'u-1', displayName: 'Ann' } as PlayerProfile;

  function singlePlayerShell() {
    const createSinglePlayerMatch = vi.fn(async () => ({
      launchTokens: [token({ userId: 'bot', matchId: 'sp-bot' }), token({ matchId: 'sp-1', token: 'sp-secret' })],
    }));
    const native = fakeNative({ install_game_update: installed(), launch_singleplayer: null });
    const shell = testShell({ native, service: { createSinglePlayerMatch } });
    signIn(shell);
    shell.store.getState().actions.profileChanged(profile);
    shell.store.getState().actions.factionsLoaded([...DefaultFactions]);
    return { shell, native, createSinglePlayerMatch };
  }

  it("a Bootcamp lesson is faction 2 against faction 0, first to 3, and picks the player's own token", async () => {
    const { shell, native, createSinglePlayerMatch } = singlePlayerShell();
    await launchSinglePlayer(shell, 7, 0, 'tutorial');
    expect(createSinglePlayerMatch).toHaveBeenCalledWith({
      mode: 'tutorial',
      playerFactionId: 'high-elves',
      enemyFactionId: 'undead',
      roundsToWin: 3,
    });
    expect(native.calls[1]?.args).toEqual({
      args: {
        matchId: 'sp-1',
        authToken: 'sp-secret',
        playerFaction: '2',
        enemyFaction: '0',
        displayName: 'Ann',
        mode: 'tutorial',
        rounds: '3',
        reportUrl: 'http://service.test/api',
      },
    });
    expect(shell.store.getState().status).toBe('Korva Fundamentals launched: 3 rounds, 2 vs 0');
    expect(shell.store.getState().activeMatchId).toBe('sp-1');
    expect(shell.store.getState().singlePlayerLaunching).toBe(false);
  });

  it('a campaign run plays the stage against its enemy for its rounds', async () => {
    const { shell, createSinglePlayerMatch } = singlePlayerShell();
    await launchSinglePlayer(shell, 9, CampaignStages[0]);
    expect(createSinglePlayerMatch).toHaveBeenCalledWith({
      mode: 'campaign',
      playerFactionId: 'tidescale',
      enemyFactionId: 'undead',
      roundsToWin: 13,
    });
    expect(shell.store.getState().status).toBe('Throne of the Deathless King launched: 13 rounds, 9 vs 0');
  });

  it('two quick presses start one launch', async () => {
    const { shell, native } = singlePlayerShell();
    await Promise.all([launchSinglePlayer(shell, 2, 0, 'tutorial'), launchSinglePlayer(shell, 2, 0, 'tutorial')]);
    expect(native.names()).toEqual(['install_game_update', 'launch_singleplayer']);
  });

  it.each([
    ['a native failure shows the fixed text', failWith('spawn failed'), 'Could not launch single-player mode'],
    ['an error object shows its message', () => Promise.reject(new Error('Game executable not found')), 'Game executable not found'],
  ])('%s and clears the launching flag', async (_name, reply, text) => {
    const { shell, native } = singlePlayerShell();
    native.reply('launch_singleplayer', reply);
    await launchSinglePlayer(shell, 2, 0, 'tutorial');
    expect(shell.store.getState().status).toBe(text);
    expect(shell.store.getState().singlePlayerLaunching).toBe(false);
    expect(shell.store.getState().activeMatchId).toBe('');
  });

  it.each([
    ['no manifest', null, 'u-1', 'Release manifest is not loaded yet'],
    ['nobody signed in', manifest, '', 'Log in to record single-player ladder runs'],
  ])('reports %s before invoking anything', async (_name, withManifest, userId, text) => {
    const { shell, native } = singlePlayerShell();
    shell.store.setState({ manifest: withManifest, userId });
    await launchSinglePlayer(shell, 2, 0, 'tutorial');
    expect(native.calls).toEqual([]);
    expect(shell.store.getState().status).toBe(text);
  });
});

describe('installGamePatch', () => {
  it.each([
    ['installed', manifest, installed('1.2.3', '/games/Korva.exe'), 'Installed game 1.2.3 at /games/Korva.exe'],
    ['a native failure', manifest, failWith('disk full (os error 28)'), 'Could not install game update'],
    ['no manifest', null, installed(), 'Release manifest is not loaded yet'],
  ])('%s', async (_name, withManifest, reply, text) => {
    const shell = testShell({ native: fakeNative({ install_game_update: reply }) });
    signIn(shell, withManifest);
    await installGamePatch(shell);
    expect(shell.store.getState().status).toBe(text);
  });
});

describe('session', () => {
  it('polls the lobby list every 2.5 s while signed in; log out stops it and forgets the watched match', async () => {
    vi.useFakeTimers();
    const listLobbies = vi.fn(async () => [lobby('l-1', '2026-03-01T10:00:00.000Z', 'forming')]);
    const shell = testShell({ service: { listLobbies } });
    const stop = runShell(shell);
    signIn(shell);
    shell.store.getState().actions.matchStarted('m-7');
    await vi.advanceTimersByTimeAsync(LobbyPollIntervalMs * 2);
    expect(listLobbies).toHaveBeenCalledTimes(2);
    expect(shell.store.getState().lobbies.map((entry) => entry.id)).toEqual(['l-1']);
    logOut(shell);
    expect(localStorage.getItem(StorageKeys.activeMatchId)).toBeNull();
    await vi.advanceTimersByTimeAsync(LobbyPollIntervalMs * 3);
    expect(listLobbies).toHaveBeenCalledTimes(2);
    stop();
  });

  it('a fresh sign-in loads the faction list again with its session; a restored one does not ask twice', async () => {
    let token = '';
    const owned = DefaultFactions.map((faction) => ({
      ...faction,
      access: { accessible: true, owned: true, freeRotation: false, includedInBaseGame: false, purchasable: false },
    }));
    const listFactions = vi.fn(async (): Promise<Faction[]> => (token ? owned : [...DefaultFactions]));
    const shell = testShell({ service: { listFactions, sessionToken: () => token } });
    const stop = runShell(shell);
    await flush();
    expect(listFactions).toHaveBeenCalledTimes(1);
    token = 'fresh';
    signIn(shell);
    await flush();
    expect(listFactions).toHaveBeenCalledTimes(2);
    expect(shell.store.getState().factions).toEqual(owned);
    stop();

    const restored = testShell({ service: { listFactions, sessionToken: () => token } });
    const stopRestored = runShell(restored);
    signIn(restored);
    await flush();
    expect(listFactions).toHaveBeenCalledTimes(3);
    stopRestored();
  });
});
