import { factionLabel } from '../model/factions';
import { runWithStatus } from '../model/notice';
import { ownLaunchToken } from '../model/launch';
import type { LaunchMultiplayer } from '../model/launch';
import type { LobbyActions, NewLobby } from '../model/lobbies';
import { QuickCreateLobby } from '../model/play';
import type { Faction } from '../model/records';
import { launchMultiplayer } from './flows';
import type { Shell } from './types';

// Runs one lobby change: the list is reloaded before success is reported, and any failure shows one text.
function change(shell: Shell, fallback: string, action: () => Promise<string | undefined>): Promise<void> {
  return runWithStatus((...args) => shell.store.getState().actions.showStatus(...args), action, fallback);
}

const bindLaunch =
  (shell: Shell): LaunchMultiplayer =>
  (token, options) =>
    launchMultiplayer(shell, token, options);

async function reload(shell: Shell): Promise<void> {
  shell.store.getState().actions.lobbiesLoaded(await shell.deps.service.listLobbies());
}

export function createGame(shell: Shell, lobby: NewLobby): Promise<void> {
  return change(shell, 'Could not create game', async () => {
    const created = await shell.deps.service.createLobby(lobby);
    await reload(shell);
    shell.store.getState().actions.selectLobby(created.id);
    shell.store.getState().actions.openView('korva');
    return `Created ${created.name}`;
  });
}

export function quickCreate(shell: Shell, openRoom: boolean): Promise<void> {
  return change(shell, 'Could not create lobby', async () => {
    const created = await shell.deps.service.createLobby({ ...QuickCreateLobby });
    await reload(shell);
    shell.store.getState().actions.selectLobby(created.id);
    if (openRoom) shell.store.getState().actions.openView('korva');
    return 'Created a public 1v1 lobby';
  });
}

export function join(shell: Shell, lobbyId: string, openRoom: boolean): Promise<void> {
  return change(shell, 'Could not join lobby', async () => {
    const joined = await shell.deps.service.joinLobby(lobbyId);
    shell.store.getState().actions.selectLobby(joined.id);
    await reload(shell);
    if (openRoom) shell.store.getState().actions.openView('korva');
    return `Joined ${joined.name}`;
  });
}

export function chooseFaction(shell: Shell, lobbyId: string, factionId: string, factions: readonly Faction[]): Promise<void> {
  return change(shell, 'Could not update faction', async () => {
    await shell.deps.service.updateLobbyMember(lobbyId, { factionId });
    await reload(shell);
    return `Selected ${factionLabel(factions, factionId)}`;
  });
}

export function markReady(shell: Shell, lobbyId: string, ready: boolean): Promise<void> {
  return change(shell, 'Could not update ready state', async () => {
    await shell.deps.service.updateLobbyMember(lobbyId, { ready });
    await reload(shell);
    return ready ? 'Ready' : 'Not ready';
  });
}

// The host's start answers every member's token; this launcher launches its own at once, unless the
// auto-launch of the now launched lobby got there first.
export function startMatch(shell: Shell, lobbyId: string, hostAddress: string, userId: string, launch = bindLaunch(shell)): Promise<void> {
  return change(shell, 'Could not launch match', async () => {
    const answer = await shell.deps.service.startLobby(lobbyId, hostAddress);
    await reload(shell);
    const token = ownLaunchToken(answer, userId);
    if (!token) throw new Error('No launch token for this user.');
    await launch(token, { once: true });
    return undefined;
  });
}

export function relaunch(shell: Shell, lobbyId: string, launch = bindLaunch(shell)): Promise<void> {
  return change(shell, 'Could not retrieve launch token', async () => {
    const answer = await shell.deps.service.getLobbyLaunch(lobbyId);
    if (!answer?.launchToken) throw new Error('The service sent no launch token.');
    await launch(answer.launchToken);
    return undefined;
  });
}

// A failed refresh changes nothing and says nothing; the poll tries again soon.
export async function refresh(shell: Shell): Promise<void> {
  try {
    await reload(shell);
  } catch {
    // Silent by design.
  }
}

// The lobby actions bound to one shell; `launch` is the shell's own multiplayer launch unless a test hands another.
export function lobbyActions(shell: Shell, launch = bindLaunch(shell)): LobbyActions {
  return {
    createGame: (lobby) => createGame(shell, lobby),
    quickCreate: (openRoom) => quickCreate(shell, openRoom),
    join: (lobbyId, openRoom) => join(shell, lobbyId, openRoom),
    chooseFaction: (lobbyId, factionId, factions) => chooseFaction(shell, lobbyId, factionId, factions),
    markReady: (lobbyId, ready) => markReady(shell, lobbyId, ready),
    startMatch: (lobbyId, hostAddress, userId) => startMatch(shell, lobbyId, hostAddress, userId, launch),
    relaunch: (lobbyId) => relaunch(shell, lobbyId, launch),
    refresh: () => refresh(shell),
  };
}
