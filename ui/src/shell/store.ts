import { createStore } from 'zustand/vanilla';
import type { StoreApi } from 'zustand/vanilla';
import { StorageKeys } from '../api/storage';
import { DefaultFactions } from '../model/factions';
import { DemoLobbies } from '../model/play';
import type { InstallProgress } from '../model/installProgress';
import type { Faction, Lobby, MatchRecord, PlayerProfile, ProgressionDelta, ReleaseManifest } from '../model/records';
import type { ShellStorage } from './deps';
import { initialHostEndpoint } from './hostEndpoint';
import type { ViewId } from './navigation';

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
}

export interface ShellSetters {
  setView: (view: ViewId) => void;
  setLobbies: (lobbies: Lobby[]) => void;
  setStatus: (text: string) => void;
  setUserName: (name: string) => void;
  setUserId: (id: string) => void;
  setSignedIn: (signedIn: boolean) => void;
  // Stored on every edit, unchecked: the field is the player's to fill.
  setHostEndpoint: (value: string) => void;
  setActiveLobbyId: (id: string) => void;
  setFactions: (factions: Faction[]) => void;
  setManifest: (manifest: ReleaseManifest | null) => void;
  setLauncherLogPath: (path: string) => void;
  // Stored too, so a restarted launcher keeps watching the same match.
  setActiveMatchId: (id: string) => void;
  setLastMatch: (match: MatchRecord | null) => void;
  setProgressionDelta: (delta: ProgressionDelta | null) => void;
  setProfile: (profile: PlayerProfile | null) => void;
  setSinglePlayerLaunching: (launching: boolean) => void;
  setInstallProgress: (progress: InstallProgress | null) => void;
}

export type ShellStore = StoreApi<ShellState & ShellSetters>;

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
  };
}

export function createShellStore(storage: ShellStorage, initial: ShellState = initialShellState(storage)): ShellStore {
  return createStore<ShellState & ShellSetters>()((set) => ({
    ...initial,
    setView: (view) => set({ view }),
    setLobbies: (lobbies) => set({ lobbies }),
    setStatus: (status) => set({ status }),
    setUserName: (userName) => set({ userName }),
    setUserId: (userId) => set({ userId }),
    setSignedIn: (signedIn) => set({ signedIn }),
    setHostEndpoint: (hostEndpoint) => {
      storage.write(StorageKeys.hostEndpoint, hostEndpoint);
      set({ hostEndpoint });
    },
    setActiveLobbyId: (activeLobbyId) => set({ activeLobbyId }),
    setFactions: (factions) => set({ factions }),
    setManifest: (manifest) => set({ manifest }),
    setLauncherLogPath: (launcherLogPath) => set({ launcherLogPath }),
    setActiveMatchId: (activeMatchId) => {
      if (activeMatchId) storage.write(StorageKeys.activeMatchId, activeMatchId);
      else storage.remove(StorageKeys.activeMatchId);
      set({ activeMatchId });
    },
    setLastMatch: (lastMatch) => set({ lastMatch }),
    setProgressionDelta: (progressionDelta) => set({ progressionDelta }),
    setProfile: (profile) => set({ profile }),
    setSinglePlayerLaunching: (singlePlayerLaunching) => set({ singlePlayerLaunching }),
    setInstallProgress: (installProgress) => set({ installProgress }),
  }));
}

export function createShellMemory(): ShellMemory {
  return { installKeys: new Set(), autoLaunchedLobbies: new Set(), handledTutorialMatches: new Set(), launchedMatches: new Set(), session: 0, factionsToken: '' };
}
