import { vi } from 'vitest';
import type { Mocked } from 'vitest';
import { readStored, removeStored, writeStored } from '../src/api/storage';
import { defaultShellDeps } from '../src/shell/deps';
import type { ShellDeps, ShellService } from '../src/shell/deps';
import type { Shell } from '../src/shell/types';
import { recordReaders } from '../src/shell/records';
import { createShell } from '../src/shell/session';
import type { ShellActions } from '../src/shell/store';
import { fakeNative } from './fakeNative';

const unanswered = (name: string) => () => Promise.reject(new Error(`no fake for ${name}`));

// A shell over fakes: every service request fails unless the test answers it; native commands go to a double.
export function testShell(
  overrides: { service?: Partial<ShellService>; native?: ReturnType<typeof fakeNative> } & Partial<
    Omit<ShellDeps, 'service' | 'native'>
  > = {},
): Shell & { nativeDouble: ReturnType<typeof fakeNative> } {
  const { service, native, ...rest } = overrides;
  const nativeDouble = native ?? fakeNative();
  const deps: ShellDeps = {
    ...defaultShellDeps(),
    service: {
      hasSession: () => false,
      clearSession: vi.fn(),
      sessionToken: () => '',
      sessionLoaded: async () => undefined,
      sessionRemembered: () => true,
      getProfile: unanswered('getProfile'),
      listLobbies: unanswered('listLobbies'),
      listFactions: unanswered('listFactions'),
      getLatestRelease: unanswered('getLatestRelease'),
      getLobbyLaunch: unanswered('getLobbyLaunch'),
      createLobby: unanswered('createLobby'),
      joinLobby: unanswered('joinLobby'),
      updateLobbyMember: unanswered('updateLobbyMember'),
      startLobby: unanswered('startLobby'),
      createSinglePlayerMatch: unanswered('createSinglePlayerMatch'),
      getMatch: unanswered('getMatch'),
      updateOnboarding: unanswered('updateOnboarding'),
      getRankedSession: unanswered('getRankedSession'),
      joinRankedQueue: unanswered('joinRankedQueue'),
      leaveRankedQueue: unanswered('leaveRankedQueue'),
      acceptRankedMatch: unanswered('acceptRankedMatch'),
      lockRankedFaction: unanswered('lockRankedFaction'),
      launchRankedMatch: unanswered('launchRankedMatch'),
      getRankedLaunch: unanswered('getRankedLaunch'),
      listChatThreads: unanswered('listChatThreads'),
      listMessages: unanswered('listMessages'),
      listFriends: unanswered('listFriends'),
      searchUsers: unanswered('searchUsers'),
      sendFriendRequest: unanswered('sendFriendRequest'),
      acceptFriendRequest: unanswered('acceptFriendRequest'),
      deleteFriendship: unanswered('deleteFriendship'),
      openDirectThread: unanswered('openDirectThread'),
      postMessage: unanswered('postMessage'),
      buyFactionWithCurrency: unanswered('buyFactionWithCurrency'),
      buyFactionWithCash: unanswered('buyFactionWithCash'),
      listPlayedMatches: unanswered('listPlayedMatches'),
      loadSinglePlayerHistory: unanswered('loadSinglePlayerHistory'),
      loadSinglePlayerLadder: unanswered('loadSinglePlayerLadder'),
      loadRankedLadder: unanswered('loadRankedLadder'),
      register: unanswered('register'),
      confirmEmail: unanswered('confirmEmail'),
      loginWithEmail: unanswered('loginWithEmail'),
      startSteamSignIn: unanswered('startSteamSignIn'),
      pollSteamSignIn: unanswered('pollSteamSignIn'),
      ...service,
    },
    native: nativeDouble.commands,
    isDesktopHost: () => true,
    storage: { read: readStored, write: writeStored, remove: removeStored },
    platform: () => 'linux',
    reportUrl: 'http://service.test/api',
    hasFocus: () => true,
    requestAttention: vi.fn(async () => undefined),
    playAlertSound: vi.fn(),
    ...rest,
  };
  return { ...createShell(deps), nativeDouble };
}

// A shell whose service is the real client (tests answer it with fakeService) and whose intents are spies that
// still change the store: screen tests hand its flows to a screen and check what the screen asked for.
export function spiedShell(overrides: Parameters<typeof testShell>[0] = {}) {
  const shell = testShell({ ...overrides, service: { ...defaultShellDeps().service, ...overrides.service } });
  const actions = shell.store.getState().actions;
  for (const name of Object.keys(actions) as (keyof typeof actions)[]) vi.spyOn(actions, name);
  return { shell, actions: actions as Mocked<ShellActions> };
}

// Every status the shell shows from now on, in order.
export function recordStatuses(shell: Shell): string[] {
  const seen: string[] = [];
  let last = shell.store.getState().status;
  shell.store.subscribe((next) => {
    if (next.status !== last) seen.push(next.status);
    last = next.status;
  });
  return seen;
}

// The readers a screen that lists records gets, over the real client (tests answer it with fakeService).
export const serviceRecords = () => recordReaders(defaultShellDeps().service);
