import { createLobby, getLobbyLaunch, joinLobby, listLobbies, startLobby, updateLobbyMember } from '../../api/lobbies';
import { factionLabel } from '../../model/factions';
import { QuickCreateLobby } from '../../model/play';
import type { Faction, LaunchToken, Lobby } from '../../model/records';
import { failureText } from '../../shell/derived';
import type { ViewId } from '../../shell/navigation';

// The shell setters a lobby action reports through.
export interface LobbySetters {
  setLobbies: (lobbies: Lobby[]) => void;
  setStatus: (text: string) => void;
  setActiveLobbyId: (id: string) => void;
  setView: (view: ViewId) => void;
}

export interface NewLobby {
  name: string;
  size: number;
  privacy: string;
  mapId: string;
}

// Runs one lobby change: the list is reloaded before success is reported, and any failure shows one text.
async function change(setters: LobbySetters, fallback: string, action: () => Promise<string | undefined>): Promise<void> {
  try {
    const success = await action();
    if (success !== undefined) setters.setStatus(success);
  } catch (failure) {
    setters.setStatus(failureText(failure, fallback));
  }
}

async function reload(setters: LobbySetters): Promise<void> {
  setters.setLobbies(await listLobbies());
}

export function createGame(setters: LobbySetters, lobby: NewLobby): Promise<void> {
  return change(setters, 'Could not create game', async () => {
    const created = await createLobby(lobby);
    await reload(setters);
    setters.setActiveLobbyId(created.id);
    setters.setView('korva');
    return `Created ${created.name}`;
  });
}

export function quickCreate(setters: LobbySetters, openRoom: boolean): Promise<void> {
  return change(setters, 'Could not create lobby', async () => {
    const created = await createLobby({ ...QuickCreateLobby });
    await reload(setters);
    setters.setActiveLobbyId(created.id);
    if (openRoom) setters.setView('korva');
    return 'Created a public 1v1 lobby';
  });
}

export function join(setters: LobbySetters, lobbyId: string, openRoom: boolean): Promise<void> {
  return change(setters, 'Could not join lobby', async () => {
    const joined = await joinLobby(lobbyId);
    setters.setActiveLobbyId(joined.id);
    await reload(setters);
    if (openRoom) setters.setView('korva');
    return `Joined ${joined.name}`;
  });
}

export function chooseFaction(setters: LobbySetters, lobbyId: string, factionId: string, factions: readonly Faction[]): Promise<void> {
  return change(setters, 'Could not update faction', async () => {
    await updateLobbyMember(lobbyId, { factionId });
    await reload(setters);
    return `Selected ${factionLabel(factions, factionId)}`;
  });
}

export function markReady(setters: LobbySetters, lobbyId: string, ready: boolean): Promise<void> {
  return change(setters, 'Could not update ready state', async () => {
    await updateLobbyMember(lobbyId, { ready });
    await reload(setters);
    return ready ? 'Ready' : 'Not ready';
  });
}

// Starts the game for a match token; `once` leaves a match alone that this launcher already started.
export type LaunchMultiplayer = (token: LaunchToken, options?: { once?: boolean }) => Promise<void>;

// The host's start answers every member's token; this launcher launches its own at once, unless the
// auto-launch of the now launched lobby got there first.
export function startMatch(setters: LobbySetters, lobbyId: string, hostAddress: string, userId: string, launch: LaunchMultiplayer): Promise<void> {
  return change(setters, 'Could not launch match', async () => {
    const answer = await startLobby(lobbyId, hostAddress);
    await reload(setters);
    const token = (Array.isArray(answer?.launchTokens) ? answer.launchTokens : []).find((entry) => entry.userId === userId);
    if (!token) throw new Error('No launch token for this user.');
    await launch(token, { once: true });
    return undefined;
  });
}

export function relaunch(setters: LobbySetters, lobbyId: string, launch: LaunchMultiplayer): Promise<void> {
  return change(setters, 'Could not retrieve launch token', async () => {
    const answer = await getLobbyLaunch(lobbyId);
    if (!answer?.launchToken) throw new Error('The service sent no launch token.');
    await launch(answer.launchToken);
    return undefined;
  });
}

// A failed refresh changes nothing and says nothing; the poll tries again soon.
export async function refresh(setters: LobbySetters): Promise<void> {
  try {
    await reload(setters);
  } catch {
    // Silent by design.
  }
}
