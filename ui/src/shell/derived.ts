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

// The game archive's size as the manifest names it (the whole, or its chunks added up); undefined when it names none.
export function downloadBytes(manifest: ReleaseManifest | null | undefined): number | undefined {
  const game = manifest?.artifacts.find((artifact) => artifact.kind === 'game');
  if (!game) return undefined;
  if (typeof game.size === 'number') return game.size;
  const chunks = game.chunks ?? [];
  if (chunks.length === 0 || chunks.some((chunk) => typeof chunk.size !== 'number')) return undefined;
  return chunks.reduce((sum, chunk) => sum + (chunk.size ?? 0), 0);
}
