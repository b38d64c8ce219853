import type { Faction } from './records';

export interface NewLobby {
  name: string;
  size: number;
  privacy: string;
  mapId: string;
}

// The lobby changes a screen may ask the shell for; each reports its outcome on the status line.
export interface LobbyActions {
  createGame: (lobby: NewLobby) => Promise<void>;
  // From the browser the new room opens at once; the room itself just selects it.
  quickCreate: (openRoom: boolean) => Promise<void>;
  join: (lobbyId: string, openRoom: boolean) => Promise<void>;
  chooseFaction: (lobbyId: string, factionId: string, factions: readonly Faction[]) => Promise<void>;
  markReady: (lobbyId: string, ready: boolean) => Promise<void>;
  startMatch: (lobbyId: string, hostAddress: string, userId: string) => Promise<void>;
  relaunch: (lobbyId: string) => Promise<void>;
  refresh: () => Promise<void>;
}
