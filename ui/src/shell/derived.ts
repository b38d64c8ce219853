import type { Lobby, ReleaseManifest } from '../model/records';

// What the "korva" view shows: the active lobby, else one the player is in, else the first.
export function selectedLobby(lobbies: readonly Lobby[], activeLobbyId: string, userId: string): Lobby | undefined {
  return (
    lobbies.find((lobby) => lobby.id === activeLobbyId) ??
    lobbies.find((lobby) => lobby.members.some((member) => member.userId === userId)) ??
    lobbies[0]
  );
}

export function downloadUrl(manifest: ReleaseManifest | null | undefined): string | undefined {
  const game = manifest?.artifacts.find((artifact) => artifact.kind === 'game');
  if (!game) return undefined;
  const first = game.chunks?.[0];
  return first ? first.url : game.url;
}

export function platformName(platform: string = typeof navigator === 'undefined' ? '' : navigator.platform): string {
  const lower = platform.toLowerCase();
  if (lower.includes('mac')) return 'macos';
  if (lower.includes('win')) return 'windows';
  return 'linux';
}

// A failure that is an error object shows its own message; anything else shows the action's fixed text.
export function failureText(failure: unknown, fallback: string): string {
  return failure instanceof Error ? failure.message : fallback;
}
