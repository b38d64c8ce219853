import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeNative, installed } from '../../test/fakeNative';
import { profileFixture } from '../../test/fakeService';
import { testShell } from '../../test/testShell';
import type { ShellService } from './deps';
import { StorageKeys } from '../api/storage';
import type { Lobby, MatchRecord, PlayerProfile, ReleaseManifest } from '../model/records';
import { MatchPollIntervalMs, runMatchWatcher } from './matchWatcher';
import { logOut, runShell } from './session';

const manifest: ReleaseManifest = { gameVersion: '1.2.3', launcherVersion: '0.1.14', artifacts: [] };
const participants = [
  { userId: 'u-1', displayName: 'Ann', team: 0, factionId: 'high-elves' },
  { userId: 'ai', displayName: 'Computer', team: 1, factionId: 'undead' },
];
const match = (extra: Partial<MatchRecord> = {}): MatchRecord => ({
  id: 'm-1',
  status: 'completed',
  kind: 'singleplayer',
  mapId: 'forest-basin',
  participants,
  ...extra,
});
const wonLesson = match({
  singlePlayerMode: 'tutorial',
  winnerTeam: 0,
  rewards: { crownsEarned: 135, questRewards: [{ title: 'Bootcamp Graduate', rewardCurrency: 75 }] },
});
const lobbyList: Lobby[] = [];

const profile = (softCurrency: number) => {
  const base = profileFixture() as PlayerProfile;
  return { ...base, progression: { ...base.progression, wallet: { softCurrency } } };
};

function watched(service: Partial<ShellService>, native = fakeNative()) {
  const shell = testShell({ service: { listLobbies: async () => lobbyList, ...service }, native });
  shell.store.setState({ userName: 'Ann', userId: 'u-1', profile: profile(100), manifest, signedIn: true });
  return shell;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('match watcher', () => {
  it('asks at once and every 2.5 s while the match runs, shrugging off failures; nothing without a match or a sign-in', async () => {
    let answers = 0;
    const getMatch = vi.fn(async () => {
      answers += 1;
      if (answers === 2) throw new Error('Bad Gateway');
      return match({ status: 'running' });
    });
    const shell = watched({ getMatch });
    const stop = runMatchWatcher(shell);
    await vi.advanceTimersByTimeAsync(MatchPollIntervalMs * 2);
    expect(getMatch).toHaveBeenCalledTimes(0);

    shell.store.getState().actions.matchStarted('m-1');
    await vi.advanceTimersByTimeAsync(0);
    expect(getMatch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(MatchPollIntervalMs * 3);
    expect(getMatch).toHaveBeenCalledTimes(4);
    expect(shell.store.getState().view).toBe('home');
    expect(shell.store.getState().activeMatchId).toBe('m-1');

    shell.store.setState({ signedIn: false });
    await vi.advanceTimersByTimeAsync(MatchPollIntervalMs * 3);
    expect(getMatch).toHaveBeenCalledTimes(4);
    stop();
  });

  it('a won Bootcamp lesson goes straight to the first campaign run as Western Kingdoms with 13 rounds', async () => {
    const updateOnboarding = vi.fn(async () => profile(100));
    const createSinglePlayerMatch = vi.fn(async () => ({
      launchTokens: [
        {
          userId: 'u-1',
          matchId: 'm-2',
          token: 'secret',
          role: 'host',
          serverEndpoint: '',
          team: 0,
          factionId: '',
          matchFactions: '',
          displayName: 'Ann',
        },
      ],
    }));
    const getMatch = vi.fn(async (id: string) =>
      id === 'm-1' ? wonLesson : match({ id, status: 'running', singlePlayerMode: 'campaign' }),
    );
    const native = fakeNative({ install_game_update: installed(), launch_singleplayer: { pid: 1 } });
    const shell = watched({ getMatch, updateOnboarding, createSinglePlayerMatch }, native);
    shell.store.getState().actions.matchStarted('m-1');
    const stop = runMatchWatcher(shell);
    await vi.advanceTimersByTimeAsync(0);

    const state = shell.store.getState();
    expect(state.view).toBe('singleplayer');
    expect(updateOnboarding).toHaveBeenCalledWith({ tutorialCompleted: true });
    expect(createSinglePlayerMatch).toHaveBeenCalledWith({
      mode: 'campaign',
      playerFactionId: 'western-kingdoms',
      enemyFactionId: 'undead',
      roundsToWin: 13,
    });
    expect(native.calls.find((call) => call.name === 'launch_singleplayer')?.args).toMatchObject({
      args: { playerFaction: '4', rounds: '13', mode: 'campaign', matchId: 'm-2' },
    });
    expect(state.lastMatch).toBeNull();
    expect(state.activeMatchId).toBe('m-2');
    // The lesson's reward stays on the line after the campaign run's own launch texts.
    expect(state.status).toBe(
      'Throne of the Deathless King launched: 13 rounds, 4 vs 0 · Bootcamp reward: +135 crowns (Bootcamp Graduate +75)',
    );
    expect(shell.memory.handledTutorialMatches.has('m-1')).toBe(true);

    // The new run is watched in turn; the lesson is never handled twice.
    await vi.advanceTimersByTimeAsync(MatchPollIntervalMs);
    expect(getMatch).toHaveBeenLastCalledWith('m-2');
    expect(createSinglePlayerMatch).toHaveBeenCalledTimes(1);
    stop();
  });

  it.each([
    ['a lost Bootcamp lesson', match({ singlePlayerMode: 'tutorial', winnerTeam: 1 }), 'Match complete: Team B wins'],
    ['a multiplayer match without a winner', match({ kind: 'lobby' }), 'Match complete: Team A wins'],
  ])('%s lands on the post-game screen with the progression delta and a fresh lobby list', async (_, record, status) => {
    const listLobbies = vi.fn(async () => lobbyList);
    const shell = watched({ getMatch: async () => record, getProfile: async () => profile(160), listLobbies });
    shell.store.getState().actions.matchStarted('m-1');
    const stop = runMatchWatcher(shell);
    await vi.advanceTimersByTimeAsync(0);
    const state = shell.store.getState();
    expect(state.view).toBe('postgame');
    expect(state.lastMatch).toBe(record);
    expect(state.progressionDelta).toEqual({ currencyEarned: 60, wallet: 160, completedQuests: [] });
    expect(state.profile?.progression.wallet.softCurrency).toBe(160);
    expect(state.status).toBe(status);
    expect(state.activeMatchId).toBe('');
    expect(localStorage.getItem(StorageKeys.activeMatchId)).toBeNull();
    expect(state.lobbies).toBe(lobbyList);
    stop();
  });

  it('a profile that fails to reload leaves the delta empty', async () => {
    const shell = watched({
      getMatch: async () => match({ winnerTeam: 0 }),
      getProfile: async () => Promise.reject(new Error('Unauthorized')),
    });
    shell.store.setState({ progressionDelta: { currencyEarned: 5, wallet: 5, completedQuests: [] } });
    shell.store.getState().actions.matchStarted('m-1');
    const stop = runMatchWatcher(shell);
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.store.getState().progressionDelta).toBeNull();
    expect(shell.store.getState().view).toBe('postgame');
    expect(shell.store.getState().profile?.progression.wallet.softCurrency).toBe(100);
    stop();
  });

  it('a match that completed while the launcher was closed shows after the next start-up restores the session', async () => {
    localStorage.setItem(StorageKeys.activeMatchId, 'm-9');
    const getMatch = vi.fn(async (id: string) => match({ id, kind: 'ranked', winnerTeam: 1 }));
    const shell = testShell({
      service: {
        hasSession: () => true,
        sessionToken: () => 'tok',
        getProfile: async () => profile(100),
        listLobbies: async () => lobbyList,
        getMatch,
      },
      native: fakeNative({ launcher_log_path: '/logs/korva-launcher.log' }),
    });
    expect(shell.store.getState().activeMatchId).toBe('m-9');
    const stop = runShell(shell);
    await vi.advanceTimersByTimeAsync(0);
    expect(getMatch).toHaveBeenCalledWith('m-9');
    expect(shell.store.getState().view).toBe('postgame');
    expect(shell.store.getState().lastMatch?.id).toBe('m-9');
    expect(localStorage.getItem(StorageKeys.activeMatchId)).toBeNull();
    stop();
  });

  it('an answer that arrives after log-out changes nothing', async () => {
    let answer: (record: MatchRecord) => void = () => undefined;
    const shell = watched({ getMatch: () => new Promise<MatchRecord>((resolve) => (answer = resolve)) });
    shell.store.getState().actions.matchStarted('m-1');
    const stop = runMatchWatcher(shell);
    await vi.advanceTimersByTimeAsync(0);
    logOut(shell);
    answer(match({ winnerTeam: 0 }));
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.store.getState().view).toBe('home');
    expect(shell.store.getState().lastMatch).toBeNull();
    stop();
  });
});
