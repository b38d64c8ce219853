import { createContext, useContext } from 'react';
import type { Faction, Lobby, MatchRecord, PlayerProfile, ProgressionDelta, ReleaseManifest } from '../model/records';
import type { ViewId } from './navigation';

// Everything the shell owns, for the screens it hosts; each screen takes only what it needs.
export interface ShellState {
  view: ViewId;
  setView: (view: ViewId) => void;
  status: string;
  setStatus: (text: string) => void;
  userName: string;
  userId: string;
  signedIn: boolean;
  profile: PlayerProfile | null;
  setProfile: (profile: PlayerProfile | null) => void;
  factions: Faction[];
  setFactions: (factions: Faction[]) => void;
  lobbies: Lobby[];
  setLobbies: (lobbies: Lobby[]) => void;
  activeLobbyId: string;
  setActiveLobbyId: (id: string) => void;
  selectedLobby: Lobby | undefined;
  hostEndpoint: string;
  setHostEndpoint: (value: string) => void;
  manifest: ReleaseManifest | null;
  downloadUrl: string | undefined;
  launcherLogPath: string;
  activeMatchId: string;
  setActiveMatchId: (id: string) => void;
  lastMatch: MatchRecord | null;
  setLastMatch: (match: MatchRecord | null) => void;
  progressionDelta: ProgressionDelta | null;
  setProgressionDelta: (delta: ProgressionDelta | null) => void;
  checkLauncherUpdate: () => void;
}

export const ShellContext = createContext<ShellState | null>(null);

export function useShell(): ShellState {
  const shell = useContext(ShellContext);
  if (!shell) throw new Error('useShell outside AppShell');
  return shell;
}
