import { createStore } from 'zustand/vanilla';
import type { StoreApi } from 'zustand/vanilla';
import { accountKey, AccountStorageKeys, StorageKeys } from '../api/storage';
import { DefaultAlertSettings, parseAlertSettings } from '../model/alerts';
import { parseDownloadLimit } from '../model/downloadLimit';
import type { DownloadLimit } from '../model/downloadLimit';
import type { AlertSettings } from '../model/alerts';
import type { RankedSession } from '../model/ranked';
import { DefaultFactions } from '../model/factions';
import { DemoLobbies } from '../model/play';
import type { InstallProgress } from '../model/installProgress';
import type { Faction, Lobby, MatchRecord, PlayerProfile, ProgressionDelta, ReleaseManifest } from '../model/records';
import type { ShellStorage } from './deps';
import { createChatMemory } from './chatMemory';
import type { ChatMemory } from './chatMemory';
import { initialHostEndpoint } from './hostEndpoint';
import type { ViewId } from '../model/navigation';
import type { Notice, NoticeTone } from '../model/notice';

// Everything more than one screen needs; screens get their slice of it as props.
export interface ShellState {
  view: ViewId;
  lobbies: Lobby[];
  status: string;
  userName: string;
  userId: string;
  signedIn: boolean;
  hostEndpoint: string;
  activeLobbyId: string;
  factions: Faction[];
  manifest: ReleaseManifest | null;
  launcherLogPath: string;
  activeMatchId: string;
  lastMatch: MatchRecord | null;
  progressionDelta: ProgressionDelta | null;
  profile: PlayerProfile | null;
  singlePlayerLaunching: boolean;
  // The game install the bars show: the one working, else one waiting for it; null when none runs.
  installProgress: InstallProgress | null;
  // The player paused the game download; Resume installs again, continuing it.
  downloadPaused: boolean;
  // The last install failed (not a pause or cancel): Retry installs again, Cancel drops what it kept.
  downloadFailed: boolean;
  // The bandwidth limit for every download, kept for this machine.
  downloadLimit: DownloadLimit;
  // The last action's outcome for the screen where it happened; emptied at the next navigation.
  notice: Notice | null;
  // The ranked queue follows the player across views: the last session answer, the running action, the countdown clock.
  rankedSession: RankedSession | null;
  rankedBusy: string;
  rankedClock: number;
  alertSettings: AlertSettings;
  // Messages from others the player has not seen, per chat thread.
  unreadByThread: Readonly<Record<string, number>>;
  // The chat thread the Chat view shows; its messages follow the shell's poll while the view is open.
  chatThreadId: string;
}

// What happened, one intent per change the shell knows of; the state is never set field by field.
export interface ShellActions {
  openView: (view: ViewId) => void;
  // The status line's text, and the same text as a notice on the screen that is shown.
  showStatus: (text: string, tone?: NoticeTone) => void;
  noticeDismissed: (id: number) => void;
  // Who is signed in now; the status says so before the background install takes the line.
  signedIn: (user: { id: string; displayName: string }, profile: PlayerProfile) => void;
  // Back to the guest; a log-out also forgets the watched match and the last results.
  signedOut: (status: string, options?: { forgetMatch?: boolean }) => void;
  lobbiesLoaded: (lobbies: Lobby[]) => void;
  selectLobby: (id: string) => void;
  factionsLoaded: (factions: Faction[]) => void;
  profileChanged: (profile: PlayerProfile) => void;
  manifestLoaded: (manifest: ReleaseManifest) => void;
  launcherLogFound: (path: string) => void;
  // Stored on every edit, unchecked: the field is the player's to fill.
  hostEndpointEdited: (value: string) => void;
  // Stored too, so a restarted launcher keeps watching the same match.
  matchStarted: (matchId: string) => void;
  matchEnded: () => void;
  // The watched match completed: its results screen opens with the profile it changed, when that came.
  matchCompleted: (match: MatchRecord, profile: PlayerProfile | null, delta: ProgressionDelta | null, status: string) => void;
  singlePlayerLaunchChanged: (launching: boolean) => void;
  installProgressChanged: (progress: InstallProgress | null) => void;
  downloadPausedChanged: (paused: boolean) => void;
  downloadFailedChanged: (failed: boolean) => void;
  downloadLimitChanged: (limit: DownloadLimit) => void;
  rankedSessionLoaded: (session: RankedSession) => void;
  rankedBusyChanged: (mark: string) => void;
  rankedClockTicked: (now: number) => void;
  // Stored for the signed-in account.
  alertSettingsChanged: (settings: AlertSettings) => void;
  unreadCounted: (unread: Readonly<Record<string, number>>) => void;
  chatThreadShown: (threadId: string) => void;
}

export type ShellStoreState = ShellState & { actions: ShellActions };

export type ShellStore = StoreApi<ShellStoreState>;

// What lives as long as the shell, outside the drawn state: sign-outs do not clear it.
export interface ShellMemory {
  installKeys: Set<string>;
  autoLaunchedLobbies: Set<string>;
  handledTutorialMatches: Set<string>;
  // Matches this launcher launched or is launching; the auto-launch does not start one of them again.
  launchedMatches: Set<string>;
  // Raised at every sign-out; an answer started under an older session sets nothing.
  session: number;
  // The session token the faction list was last asked for with.
  factionsToken: string;
  chat: ChatMemory;
  // The player search waiting for its delay, and the term it is for.
  search: { timer: unknown; term: string };
}

export function initialShellState(storage: ShellStorage, defaultHostEndpoint?: { endpoint: string; tunnelDomain: string }): ShellState {
  return {
    view: 'home',
    lobbies: [...DemoLobbies],
    status: 'Log in to create a game',
    userName: 'Guest',
    userId: '',
    signedIn: false,
    hostEndpoint: initialHostEndpoint(storage, defaultHostEndpoint),
    activeLobbyId: '',
    factions: [...DefaultFactions],
    manifest: null,
    launcherLogPath: '',
    activeMatchId: storage.read(StorageKeys.activeMatchId) ?? '',
    lastMatch: null,
    progressionDelta: null,
    profile: null,
    singlePlayerLaunching: false,
    installProgress: null,
    downloadPaused: false,
    downloadFailed: false,
    downloadLimit: parseDownloadLimit(storage.read(StorageKeys.downloadLimit)),
    notice: null,
    rankedSession: null,
    rankedBusy: '',
    rankedClock: Date.now(),
    alertSettings: { ...DefaultAlertSettings },
    unreadByThread: {},
    chatThreadId: '',
  };
}

export function createShellStore(storage: ShellStorage, initial: ShellState = initialShellState(storage)): ShellStore {
  const rememberMatch = (activeMatchId: string) => {
    if (activeMatchId) storage.write(StorageKeys.activeMatchId, activeMatchId);
    else storage.remove(StorageKeys.activeMatchId);
  };
  let notices = 0;
  return createStore<ShellStoreState>()((set) => ({
    ...initial,
    actions: {
      openView: (view) => set({ view, notice: null }),
      showStatus: (status, tone = 'info') => {
        notices += 1;
        set({ status, notice: { id: notices, text: status, tone } });
      },
      noticeDismissed: (id) => set((state) => (state.notice?.id === id ? { notice: null } : {})),
      signedIn: (user, profile) =>
        set({
          userName: user.displayName,
          userId: user.id,
          profile,
          status: `Signed in as ${user.displayName}`,
          signedIn: true,
          alertSettings: parseAlertSettings(storage.read(accountKey(AccountStorageKeys.alerts, user.id))),
        }),
      signedOut: (status, options = {}) => {
        if (options.forgetMatch) rememberMatch('');
        set({
          userName: 'Guest',
          userId: '',
          profile: null,
          signedIn: false,
          status,
          notice: null,
          rankedSession: null,
          rankedBusy: '',
          unreadByThread: {},
          chatThreadId: '',
          alertSettings: { ...DefaultAlertSettings },
          ...(options.forgetMatch ? { activeMatchId: '', lastMatch: null, progressionDelta: null } : {}),
        });
      },
      lobbiesLoaded: (lobbies) => set({ lobbies }),
      selectLobby: (activeLobbyId) => set({ activeLobbyId }),
      factionsLoaded: (factions) => set({ factions }),
      profileChanged: (profile) => set({ profile }),
      manifestLoaded: (manifest) => set({ manifest }),
      launcherLogFound: (launcherLogPath) => set({ launcherLogPath }),
      hostEndpointEdited: (hostEndpoint) => {
        storage.write(StorageKeys.hostEndpoint, hostEndpoint);
        set({ hostEndpoint });
      },
      matchStarted: (activeMatchId) => {
        rememberMatch(activeMatchId);
        set({ activeMatchId });
      },
      matchEnded: () => {
        rememberMatch('');
        set({ activeMatchId: '' });
      },
      matchCompleted: (lastMatch, profile, progressionDelta, status) => {
        rememberMatch('');
        notices += 1;
        set((state) => ({
          profile: profile ?? state.profile,
          progressionDelta,
          lastMatch,
          view: 'postgame',
          status,
          notice: { id: notices, text: status, tone: 'info' },
          activeMatchId: '',
        }));
      },
      singlePlayerLaunchChanged: (singlePlayerLaunching) => set({ singlePlayerLaunching }),
      installProgressChanged: (installProgress) => set({ installProgress }),
      downloadPausedChanged: (downloadPaused) => set({ downloadPaused }),
      downloadFailedChanged: (downloadFailed) => set({ downloadFailed }),
      downloadLimitChanged: (downloadLimit) => {
        storage.write(StorageKeys.downloadLimit, JSON.stringify(downloadLimit));
        set({ downloadLimit });
      },
      rankedSessionLoaded: (rankedSession) => set({ rankedSession }),
      rankedBusyChanged: (rankedBusy) => set({ rankedBusy }),
      rankedClockTicked: (rankedClock) => set({ rankedClock }),
      alertSettingsChanged: (alertSettings) =>
        set((state) => {
          if (state.userId) storage.write(accountKey(AccountStorageKeys.alerts, state.userId), JSON.stringify(alertSettings));
          return { alertSettings };
        }),
      unreadCounted: (unreadByThread) => set({ unreadByThread }),
      chatThreadShown: (chatThreadId) => set({ chatThreadId }),
    },
  }));
}

export function createShellMemory(): ShellMemory {
  return {
    installKeys: new Set(),
    autoLaunchedLobbies: new Set(),
    handledTutorialMatches: new Set(),
    launchedMatches: new Set(),
    session: 0,
    factionsToken: '',
    chat: createChatMemory(),
    search: { timer: undefined, term: '' },
  };
}
