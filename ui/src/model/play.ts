import type { Lobby } from './records';

export const Maps: ReadonlyArray<{ mapId: string; label: string }> = [
  { mapId: 'forest-basin', label: 'Forest Basin' },
  { mapId: 'ranked-korva', label: 'Ranked Korva' },
  { mapId: 'stone-crossing', label: 'Stone Crossing' },
];

export const LobbySizes: ReadonlyArray<{ size: number; label: string }> = [
  { size: 1, label: '1v1' },
  { size: 2, label: '2v2' },
  { size: 3, label: '3v3' },
];

export const LobbyPrivacyOptions: ReadonlyArray<{ privacy: string; label: string }> = [
  { privacy: 'public', label: 'Public' },
  { privacy: 'friends', label: 'Friends' },
  { privacy: 'private', label: 'Private' },
];

export const QuickCreateLobby = { name: "SirPuddleDuck's Game", size: 1, privacy: 'public', mapId: 'forest-basin' } as const;

// Shown by the lobby screens until the service's first list arrives.
export const DemoLobbies: readonly Lobby[] = [
  {
    id: 'demo-1',
    name: 'Evening scrims',
    size: 3,
    privacy: 'public',
    mapId: 'forest-basin',
    status: 'forming',
    createdAt: '2026-01-01T00:00:00.000Z',
    members: [
      { userId: 'demo-tovik', displayName: 'Tovik', team: 0, slot: 0, factionId: 'tidescale', ready: false, isHost: true },
      { userId: 'demo-open', displayName: 'Open', team: null, slot: null, factionId: null, ready: false, isHost: false },
    ],
  },
];
