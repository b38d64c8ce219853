import { BootcampLessons, BootcampMatch, CampaignStages } from '../model/singlePlayer';
import type { CampaignStage } from '../model/singlePlayer';
import { factionIdForIndex, factionIndexForId } from '../model/factions';
import type { LaunchToken, Lobby, ReleaseManifest } from '../model/records';
import { limitBytesPerSecond } from '../model/downloadLimit';
import type { DownloadLimit } from '../model/downloadLimit';
import type { LaunchArgs } from '../native';
import { failureText } from '../model/failure';
import { DownloadCanceledText, stoppedDownload, stoppedDownloadText } from '../native/downloads';
import { NativeError } from '../native';
import { ownLaunchToken } from '../model/launch';
import type { SinglePlayerLaunchMode } from '../model/launch';
import { alertPlayer } from './alerts';
import type { Shell } from './types';

export type { Shell };

const ManifestMissing = 'Release manifest is not loaded yet';

export function launchArgsFromToken(token: LaunchToken, reportUrl: string): LaunchArgs {
  return {
    mode: 'korva',
    role: token.role,
    matchId: token.matchId,
    authToken: token.token,
    server: token.serverEndpoint,
    team: String(token.team),
    faction: token.factionId,
    matchFactions: token.matchFactions,
    displayName: token.displayName,
    reportUrl,
  };
}

// An install the player waited for over a minute calls them back; a quick check of present files does not.
export const InstallAlertAfterMs = 60_000;

function alertInstalled(shell: Shell, version: string, started: number): void {
  if (Date.now() - started <= InstallAlertAfterMs) return;
  alertPlayer(shell, { kind: 'install', title: 'Game installed', body: `Korva ${version} is ready to play.` });
}

export function installKey(platform: string, manifest: ReleaseManifest): string {
  return `${platform}:${manifest.gameVersion}`;
}

// Every install goes through here: a pause or a cancel of the player's own is remembered, and the
// failure carries the stop's text so the flows show it as such, never as a failure to prepare the game.
function installGame(shell: Shell, manifest: ReleaseManifest) {
  const { downloadPausedChanged, downloadFailedChanged } = shell.store.getState().actions;
  downloadPausedChanged(false);
  downloadFailedChanged(false);
  return shell.deps.native.installGameUpdate({ manifest }).catch((failure: unknown) => {
    const stopped = stoppedDownload(failure);
    if (!stopped) {
      // Whatever ended it, the player can try again or drop what the download kept.
      downloadFailedChanged(true);
      throw failure;
    }
    downloadPausedChanged(stopped.code === 'paused');
    throw new NativeError(stopped);
  });
}

// Makes sure this game version is installed, once per key; a failure lets the next sign-in try again.
export function backgroundInstall(shell: Shell): void {
  const { store, memory, deps } = shell;
  const { signedIn, manifest } = store.getState();
  if (!signedIn || !manifest || !deps.isDesktopHost()) return;
  const key = installKey(deps.platform(), manifest);
  if (memory.installKeys.has(key)) return;
  memory.installKeys.add(key);
  const session = memory.session;
  const current = () => {
    const state = store.getState();
    return memory.session === session && state.signedIn && state.manifest === manifest;
  };
  store.getState().actions.showStatus(`Preparing Korva ${manifest.gameVersion}. Downloading game files if needed...`);
  const started = Date.now();
  installGame(shell, manifest).then(
    (game) => {
      if (!current()) return;
      store.getState().actions.showStatus(`Korva game ${game.version} is ready.`);
      alertInstalled(shell, game.version, started);
    },
    (failure: unknown) => {
      memory.installKeys.delete(key);
      if (current()) {
        const stopped = stoppedDownloadText(failure);
        store
          .getState()
          .actions.showStatus(
            stopped ?? (failure instanceof Error ? `Could not prepare game: ${failure.message}` : 'Could not prepare game files'),
            stopped ? 'info' : 'failure',
          );
      }
    },
  );
}

// With `once`, a match this launcher already launched or is launching is left alone: the host's start
// and the auto-launch of its lobby can answer in either order, and only the first starts the game.
export async function launchMultiplayer(shell: Shell, token: LaunchToken, options: { once?: boolean } = {}): Promise<void> {
  const { store, memory, deps } = shell;
  if (options.once && memory.launchedMatches.has(token.matchId)) return;
  const { manifest } = store.getState();
  const { showStatus: setStatus } = store.getState().actions;
  if (!manifest) {
    setStatus(ManifestMissing, 'failure');
    return;
  }
  const args = launchArgsFromToken(token, deps.reportUrl);
  memory.launchedMatches.add(token.matchId);
  try {
    setStatus('Checking Korva game files...');
    const game = await installGame(shell, manifest);
    setStatus(`Launching game ${game.version} from ${game.executable}`);
    await deps.native.launchKorva({ args });
  } catch (failure) {
    memory.launchedMatches.delete(token.matchId);
    setStatus(failureText(failure, `Could not launch Korva ${token.role} ${token.serverEndpoint}`), 'failure');
    return;
  }
  store.getState().actions.matchStarted(token.matchId);
  setStatus(`${token.role === 'host' ? 'Hosting' : 'Joining'} ${token.matchId} at ${token.serverEndpoint}`);
}

export async function launchSinglePlayer(
  shell: Shell,
  playerIndex: number,
  stageOrEnemy?: CampaignStage | number,
  mode: SinglePlayerLaunchMode = 'campaign',
): Promise<void> {
  const { store, deps } = shell;
  const { singlePlayerLaunching, manifest, userId } = store.getState();
  const { showStatus: setStatus, singlePlayerLaunchChanged } = store.getState().actions;
  if (singlePlayerLaunching) return;
  if (!manifest) {
    setStatus(ManifestMissing, 'failure');
    return;
  }
  if (!userId) {
    setStatus('Log in to record single-player ladder runs', 'failure');
    return;
  }
  singlePlayerLaunchChanged(true);
  try {
    setStatus('Checking Korva game files...');
    const game = await installGame(shell, manifest);
    const stage = mode === 'campaign' && typeof stageOrEnemy === 'object' ? stageOrEnemy : CampaignStages[0];
    const tutorial = mode === 'tutorial';
    const rounds = tutorial ? BootcampMatch.rounds : stage.roundsToWin;
    const { factions } = store.getState();
    const playerFaction = tutorial ? BootcampMatch.playerFactionIndex : playerIndex;
    const playerFactionId = factionIdForIndex(factions, playerFaction);
    const enemyFactionId = tutorial
      ? factionIdForIndex(factions, typeof stageOrEnemy === 'number' ? stageOrEnemy : BootcampMatch.enemyFactionIndex)
      : stage.enemyFactionId;
    const enemyFaction = factionIndexForId(factions, enemyFactionId, 0);
    const answer = await deps.service.createSinglePlayerMatch({ mode, playerFactionId, enemyFactionId, roundsToWin: rounds });
    const token = ownLaunchToken(answer, userId) ?? answer?.launchTokens?.[0];
    if (!token) throw new Error('The service sent no launch token.');
    const title = tutorial ? (BootcampLessons[0]?.name ?? 'Bootcamp') : stage.name;
    setStatus(`Launching ${title} from game ${game.version}`);
    await deps.native.launchSingleplayer({
      args: {
        matchId: token.matchId,
        authToken: token.token,
        playerFaction: String(playerFaction),
        enemyFaction: String(enemyFaction),
        displayName: store.getState().userName,
        mode,
        rounds: String(rounds),
        reportUrl: deps.reportUrl,
      },
    });
    store.getState().actions.matchStarted(token.matchId);
    setStatus(`${title} launched: ${rounds} rounds, ${playerFaction} vs ${enemyFaction}`);
  } catch (failure) {
    setStatus(failureText(failure, 'Could not launch single-player mode'), 'failure');
  } finally {
    singlePlayerLaunchChanged(false);
  }
}

// The newest launched lobby the player is in, by creation time (ISO text compares in time order).
export function newestLaunchedLobby(lobbies: readonly Lobby[], userId: string): Lobby | undefined {
  let newest: Lobby | undefined;
  for (const lobby of lobbies) {
    if (lobby.status !== 'launched' || !lobby.members.some((member) => member.userId === userId)) continue;
    if (!newest || lobby.createdAt > newest.createdAt) newest = lobby;
  }
  return newest;
}

// Every member's launcher starts its own game once the host's start turned the lobby "launched". The host's
// launcher already launched from its start's answer: a second launch of that match would start another
// game client (and, while the first server is not yet listening, another server), so it is skipped.
export function autoLaunchLobby(shell: Shell): void {
  const { store, memory, deps } = shell;
  const { manifest, userId, lobbies } = store.getState();
  if (!manifest || !userId) return;
  const lobby = newestLaunchedLobby(lobbies, userId);
  if (!lobby || memory.autoLaunchedLobbies.has(lobby.id)) return;
  memory.autoLaunchedLobbies.add(lobby.id);
  alertPlayer(shell, { kind: 'lobby', title: 'Lobby launched', body: `${lobby.name} is starting.` });
  store.getState().actions.selectLobby(lobby.id);
  const before = store.getState().status;
  const launching = `Launching ${lobby.name}...`;
  store.getState().actions.showStatus(launching);
  const session = memory.session;
  const current = () => {
    const state = store.getState();
    return memory.session === session && state.signedIn && state.userId === userId && state.manifest === manifest;
  };
  deps.service
    .getLobbyLaunch(lobby.id)
    .then((answer) => {
      if (!answer?.launchToken) throw new Error('The service sent no launch token.');
      if (!current()) return undefined;
      if (memory.launchedMatches.has(answer.launchToken.matchId)) {
        if (store.getState().status === launching) store.getState().actions.showStatus(before);
        return undefined;
      }
      return launchMultiplayer(shell, answer.launchToken);
    })
    .catch((failure: unknown) => {
      memory.autoLaunchedLobbies.delete(lobby.id);
      if (current()) store.getState().actions.showStatus(failureText(failure, 'Could not retrieve launch token'), 'failure');
    });
}

export async function installGamePatch(shell: Shell): Promise<void> {
  const { store } = shell;
  const { manifest } = store.getState();
  const setStatus = store.getState().actions.showStatus;
  if (!manifest) {
    setStatus(ManifestMissing, 'failure');
    return;
  }
  try {
    const started = Date.now();
    const game = await installGame(shell, manifest);
    setStatus(`Installed game ${game.version} at ${game.executable}`);
    alertInstalled(shell, game.version, started);
  } catch (failure) {
    setStatus(failureText(failure, 'Could not install game update'), stoppedDownloadText(failure) ? 'info' : 'failure');
  }
}

// Stops the running download at its next read; the pending install fails with code paused.
export async function pauseDownload(shell: Shell): Promise<void> {
  try {
    await shell.deps.downloads.pause();
  } catch (failure) {
    shell.store.getState().actions.showStatus(failureText(failure, 'Could not pause the download'));
  }
}

// Continues a paused download: the install runs again through the usual flow and picks up where it stopped.
export function resumeDownload(shell: Shell): Promise<void> {
  return installGamePatch(shell);
}

// Stops the running download and drops what it fetched; a paused or failed one is dropped at once.
export async function cancelDownload(shell: Shell): Promise<void> {
  const { downloadPaused, downloadFailed, actions } = shell.store.getState();
  try {
    await shell.deps.downloads.cancel();
  } catch (failure) {
    actions.showStatus(failureText(failure, 'Could not cancel the download'));
    return;
  }
  // Nothing is running to answer for a paused or failed download, so the interface says it.
  if (downloadPaused || downloadFailed) {
    actions.downloadPausedChanged(false);
    actions.downloadFailedChanged(false);
    actions.showStatus(DownloadCanceledText);
  }
}

// Hands the player's bandwidth limit to the native side (at start and whenever it changes); a
// launcher in a browser has no downloads to limit.
export async function applyDownloadLimit(shell: Shell): Promise<void> {
  if (!shell.deps.isDesktopHost()) return;
  try {
    await shell.deps.downloads.setLimit(limitBytesPerSecond(shell.store.getState().downloadLimit));
  } catch (failure) {
    shell.store.getState().actions.showStatus(failureText(failure, 'Could not set the download speed limit'));
  }
}

export function changeDownloadLimit(shell: Shell, limit: DownloadLimit): Promise<void> {
  shell.store.getState().actions.downloadLimitChanged(limit);
  return applyDownloadLimit(shell);
}

// Verification found damage, or no record: the marker goes, and the install reinstalls the version.
export async function repairGameFiles(shell: Shell): Promise<void> {
  try {
    await shell.deps.downloads.markForRepair();
  } catch (failure) {
    shell.store.getState().actions.showStatus(failureText(failure, 'Could not repair game files'));
    return;
  }
  await installGamePatch(shell);
}

export async function checkLauncherUpdate(shell: Shell): Promise<void> {
  const setStatus = shell.store.getState().actions.showStatus;
  try {
    const { checkForLauncherUpdate } = await shell.deps.loadUpdater();
    const update = await checkForLauncherUpdate();
    if (!update) {
      setStatus('Launcher is current');
      return;
    }
    setStatus(`Installing launcher ${update.version}`);
    await update.install();
    setStatus('Launcher update installed. Restart Korva to finish.');
  } catch (failure) {
    setStatus(failure instanceof Error ? `Updater unavailable: ${failure.message}` : 'Updater unavailable in browser preview', 'failure');
  }
}
