import { applyDownloadLimit, autoLaunchLobby, backgroundInstall } from './flows';
import { watchInstallProgress } from './installProgress';
import { runMatchWatcher } from './matchWatcher';
import { runRankedQueue } from './rankedQueue';
import type { Shell } from './types';
import { createQueryLayer } from './queries';
import { pollSocial, socialViewOpened } from './socialFlows';
import { createShellMemory, createShellStore } from './store';
import type { ShellDeps } from './deps';

export const LobbyPollIntervalMs = 2500;

export function createShell(deps: ShellDeps): Shell {
  return { store: createShellStore(deps.storage), memory: createShellMemory(), queries: createQueryLayer(), deps };
}

// A token stored by an earlier run is tried once; a sign-in that finished meanwhile owns a newer token.
async function restoreSession(shell: Shell, running: () => boolean): Promise<void> {
  const { store, deps } = shell;
  const restoring = deps.service.sessionToken();
  try {
    const profile = await deps.service.getProfile();
    if (!running()) return;
    store.getState().actions.signedIn(profile, profile);
    const lobbies = await deps.service.listLobbies();
    if (running()) store.getState().actions.lobbiesLoaded(lobbies);
  } catch {
    if (!running() || deps.service.sessionToken() !== restoring) return;
    deps.service.clearSession();
    store.getState().actions.signedOut('Session expired. Log in to create a game.');
  }
}

// The faction list carries what the player may use, so it is asked for with the session it was loaded for;
// a failure keeps the list as it is.
function loadFactions(shell: Shell, running: () => boolean): void {
  const { store, deps } = shell;
  shell.memory.factionsToken = deps.service.sessionToken();
  deps.service.listFactions().then(
    (factions) => running() && store.getState().actions.factionsLoaded(factions),
    () => undefined,
  );
}

// The four start-up requests, none waiting for another; only a failed restore is reported.
function startUp(shell: Shell, running: () => boolean): void {
  const { store, deps } = shell;
  deps.native.launcherLogPath().then(
    (path) => running() && store.getState().actions.launcherLogFound(path),
    () => undefined,
  );
  loadFactions(shell, running);
  deps.service.getLatestRelease(deps.platform()).then(
    (manifest) => running() && store.getState().actions.manifestLoaded(manifest),
    () => undefined,
  );
  // In the launcher window the kept token comes from the keyring, a moment after start.
  void deps.service.sessionLoaded().then(() => {
    if (running() && deps.service.hasSession() && !shell.store.getState().signedIn) void restoreSession(shell, running);
  });
}

// Once the keyring has had its say about this sign-in: without one, the player learns the sign-in ends with the launcher.
function tellIfNotRemembered(shell: Shell, running: () => boolean): void {
  const { store, deps } = shell;
  const session = shell.memory.session;
  void deps.service.sessionLoaded().then(() => {
    if (running() && shell.memory.session === session && store.getState().signedIn && !deps.service.sessionRemembered()) {
      store.getState().actions.showStatus(SessionNotRememberedText, 'failure');
    }
  });
}

export const SessionNotRememberedText = 'No keyring answers on this computer: you stay signed in only until the launcher closes.';

export function logOut(shell: Shell): void {
  // A ticket left behind would be matched and never accepted, canceling the other players' match: leave while the token is held.
  if (shell.store.getState().rankedSession?.ticket) void shell.deps.service.leaveRankedQueue().catch(() => undefined);
  shell.memory.session += 1;
  shell.deps.service.clearSession();
  shell.store.getState().actions.signedOut('Logged out', { forgetMatch: true });
}

// Runs the shell: start-up, lobby polling while signed in, the match watcher, and the background install and auto-launch
// whenever what they depend on changes. Returns the stop function; later answers then change nothing.
export function runShell(shell: Shell): () => void {
  const { store, deps } = shell;
  let running = true;
  // The player's bandwidth limit holds from the first download on (the host starts without one).
  if (store.getState().downloadLimit.enabled) void applyDownloadLimit(shell);
  const isRunning = () => running;
  let poll: unknown;

  const pollLobbies = (signedIn: boolean) => {
    if (poll !== undefined) deps.clock.clearInterval(poll);
    poll = undefined;
    if (!signedIn) return;
    const session = shell.memory.session;
    pollSocial(shell);
    poll = deps.clock.setInterval(() => {
      pollSocial(shell);
      deps.service.listLobbies().then(
        (lobbies) => {
          if (running && shell.memory.session === session && store.getState().signedIn) store.getState().actions.lobbiesLoaded(lobbies);
        },
        () => undefined,
      );
    }, LobbyPollIntervalMs);
  };

  // Compared against what this watcher saw last, not the store's previous state: flows set state from
  // inside the watcher, and the store then hands later calls a previous state that is not this one's.
  let seen = store.getState();
  const unsubscribe = store.subscribe((next) => {
    const last = seen;
    seen = next;
    // The session's server data goes with the session.
    if (!next.signedIn && last.signedIn) shell.queries.clear();
    if (next.signedIn !== last.signedIn) pollLobbies(next.signedIn);
    if (next.signedIn && !last.signedIn) tellIfNotRemembered(shell, isRunning);
    if (next.signedIn && last.signedIn && next.view !== last.view) socialViewOpened(shell);
    // A list loaded for a visitor (or another player) says every faction is locked: a new sign-in loads it again.
    if (next.signedIn && !last.signedIn && deps.service.sessionToken() !== shell.memory.factionsToken) loadFactions(shell, isRunning);
    if (next.signedIn !== last.signedIn || next.manifest !== last.manifest) backgroundInstall(shell);
    if (next.manifest !== last.manifest || next.lobbies !== last.lobbies || next.userId !== last.userId) autoLaunchLobby(shell);
  });

  startUp(shell, isRunning);
  pollLobbies(store.getState().signedIn);
  const stopMatchWatcher = runMatchWatcher(shell);
  const stopRankedQueue = runRankedQueue(shell);
  const stopInstallProgress = watchInstallProgress(shell);
  backgroundInstall(shell);
  autoLaunchLobby(shell);

  return () => {
    running = false;
    unsubscribe();
    pollLobbies(false);
    stopMatchWatcher();
    stopRankedQueue();
    stopInstallProgress();
  };
}
