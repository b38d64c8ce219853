import { confirmEmail, loginWithEmail, pollSteamSignIn, register, startSteamSignIn } from '../api/auth';
import { listChatThreads, listMessages, openDirectThread, postMessage } from '../api/chat';
import { clearSession, hasSession, ServiceBaseUrl } from '../api/client';
import { acceptFriendRequest, deleteFriendship, listFriends, searchUsers, sendFriendRequest } from '../api/friends';
import {
  acceptRankedMatch,
  getRankedLaunch,
  getRankedSession,
  joinRankedQueue,
  launchRankedMatch,
  leaveRankedQueue,
  loadRankedLadder,
  lockRankedFaction,
} from '../api/ranked';
import { createLobby, getLobbyLaunch, joinLobby, listLobbies, startLobby, updateLobbyMember } from '../api/lobbies';
import { getMatch, listPlayedMatches } from '../api/matches';
import { getProfile, listFactions, updateOnboarding } from '../api/profile';
import { getLatestRelease } from '../api/releases';
import { buyFactionWithCash, buyFactionWithCurrency } from '../api/store';
import { createSinglePlayerMatch, loadSinglePlayerHistory, loadSinglePlayerLadder } from '../api/singlePlayer';
import { readStored, removeStored, writeStored } from '../api/storage';
import type { StorageKey } from '../api/storage';
import { getToken, sessionRemembered, tokenLoaded } from '../api/tokenStore';
import { InstallProgressEvent } from '../model/installProgress';
import { isDesktopHost, native } from '../native';
import { onHostEvent } from '../native/host';
import type { NativeCommands } from '../native';
import type { LauncherUpdate } from '../native/updater';
import { downloadsHost } from '../native/downloads';
import type { DownloadsHost } from '../native/downloads';
import { platformName } from '../model/launch';
import { playAlertSound } from './alertSound';
import { requestAttention } from '../native/attention';
import type { AttentionAlert } from '../native/attention';

export type { AttentionAlert };

export interface ShellStorage {
  read(key: StorageKey): string | null;
  write(key: StorageKey, value: string): void;
  remove(key: StorageKey): void;
}

// The service requests the shell's flows make; screens reach the service only through them.
export interface ShellService {
  hasSession: typeof hasSession;
  clearSession: typeof clearSession;
  sessionToken: () => string;
  // The token kept from an earlier run is known (the keyring answers after the page starts).
  sessionLoaded: () => Promise<void>;
  // Whether sign-in outlives the page: false while no keyring answers.
  sessionRemembered: () => boolean;
  getProfile: typeof getProfile;
  listLobbies: typeof listLobbies;
  listFactions: typeof listFactions;
  getLatestRelease: typeof getLatestRelease;
  getLobbyLaunch: typeof getLobbyLaunch;
  createLobby: typeof createLobby;
  joinLobby: typeof joinLobby;
  updateLobbyMember: typeof updateLobbyMember;
  startLobby: typeof startLobby;
  createSinglePlayerMatch: typeof createSinglePlayerMatch;
  getMatch: typeof getMatch;
  updateOnboarding: typeof updateOnboarding;
  getRankedSession: typeof getRankedSession;
  joinRankedQueue: typeof joinRankedQueue;
  leaveRankedQueue: typeof leaveRankedQueue;
  acceptRankedMatch: typeof acceptRankedMatch;
  lockRankedFaction: typeof lockRankedFaction;
  launchRankedMatch: typeof launchRankedMatch;
  getRankedLaunch: typeof getRankedLaunch;
  listChatThreads: typeof listChatThreads;
  listMessages: typeof listMessages;
  listFriends: typeof listFriends;
  searchUsers: typeof searchUsers;
  sendFriendRequest: typeof sendFriendRequest;
  acceptFriendRequest: typeof acceptFriendRequest;
  deleteFriendship: typeof deleteFriendship;
  openDirectThread: typeof openDirectThread;
  postMessage: typeof postMessage;
  buyFactionWithCurrency: typeof buyFactionWithCurrency;
  buyFactionWithCash: typeof buyFactionWithCash;
  listPlayedMatches: typeof listPlayedMatches;
  loadSinglePlayerHistory: typeof loadSinglePlayerHistory;
  loadSinglePlayerLadder: typeof loadSinglePlayerLadder;
  loadRankedLadder: typeof loadRankedLadder;
  register: typeof register;
  confirmEmail: typeof confirmEmail;
  loginWithEmail: typeof loginWithEmail;
  startSteamSignIn: typeof startSteamSignIn;
  pollSteamSignIn: typeof pollSteamSignIn;
}

// Every timer of the interface runs on this clock, so tests can swap it.
export interface ShellClock {
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(timer: unknown): void;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
}

// Everything the shell's flows reach outside the interface, in one place so tests can swap any of it.
export interface ShellDeps {
  service: ShellService;
  native: NativeCommands;
  isDesktopHost: () => boolean;
  // The host's install progress announcements; answers the function that stops listening.
  onInstallProgress: (listener: (value: unknown) => void) => () => void;
  // Pause and cancel of the running download, verification and repair of the game's files, its folders.
  downloads: DownloadsHost;
  // The updater binding is a separate script, fetched only when the player asks for an update.
  loadUpdater: () => Promise<{ checkForLauncherUpdate: () => Promise<LauncherUpdate | null> }>;
  storage: ShellStorage;
  clock: ShellClock;
  platform: () => string;
  // Handed to the game so it reports results to the same service.
  reportUrl: string;
  // Whether the launcher window is in front; alerts beyond the page wait for it not to be.
  hasFocus: () => boolean;
  requestAttention: (alert: AttentionAlert) => Promise<void>;
  playAlertSound: () => void;
}

export function defaultShellDeps(): ShellDeps {
  return {
    service: {
      hasSession,
      clearSession,
      sessionToken: getToken,
      sessionLoaded: tokenLoaded,
      sessionRemembered,
      getProfile,
      listLobbies,
      listFactions,
      getLatestRelease,
      getLobbyLaunch,
      createLobby,
      joinLobby,
      updateLobbyMember,
      startLobby,
      createSinglePlayerMatch,
      getMatch,
      updateOnboarding,
      getRankedSession,
      joinRankedQueue,
      leaveRankedQueue,
      acceptRankedMatch,
      lockRankedFaction,
      launchRankedMatch,
      getRankedLaunch,
      listChatThreads,
      listMessages,
      listFriends,
      searchUsers,
      sendFriendRequest,
      acceptFriendRequest,
      deleteFriendship,
      openDirectThread,
      postMessage,
      buyFactionWithCurrency,
      buyFactionWithCash,
      listPlayedMatches,
      loadSinglePlayerHistory,
      loadSinglePlayerLadder,
      loadRankedLadder,
      register,
      confirmEmail,
      loginWithEmail,
      startSteamSignIn,
      pollSteamSignIn,
    },
    native,
    isDesktopHost,
    onInstallProgress: (listener) => onHostEvent(InstallProgressEvent, listener),
    downloads: downloadsHost(),
    loadUpdater: () => import('../native/updater'),
    storage: { read: readStored, write: writeStored, remove: removeStored },
    clock: {
      setInterval: (callback, ms) => setInterval(callback, ms),
      clearInterval: (timer) => clearInterval(timer as ReturnType<typeof setInterval>),
      setTimeout: (callback, ms) => setTimeout(callback, ms),
      clearTimeout: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
    },
    platform: () => platformName(),
    reportUrl: ServiceBaseUrl,
    hasFocus: () => document.hasFocus(),
    requestAttention,
    playAlertSound,
  };
}
