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

export interface RankedQueue {
  id: string;
  label: string;
  partyRule: string;
  description: string;
  rating: string;
}

export const RankedQueues: readonly RankedQueue[] = [
  {
    id: 'ranked_1v1_solo',
    label: 'Ranked Duel',
    partyRule: 'Solo only',
    description: 'A direct 1v1 queue with faction select after match found.',
    rating: 'Elo',
  },
  {
    id: 'ranked_3v3_solo',
    label: 'Ranked 3v3 Solo',
    partyRule: 'Solo only',
    description: 'Queue alone. Korva assigns both teams.',
    rating: 'Adjusted Elo',
  },
  {
    id: 'ranked_3v3_team',
    label: 'Ranked 3v3 Team',
    partyRule: 'Full team of 3 only',
    description: 'Premade team queue with no partial parties.',
    rating: 'Adjusted Elo',
  },
];

export function queueLabel(queueId: string): string {
  return RankedQueues.find((queue) => queue.id === queueId)?.label ?? 'ranked';
}

export function isAdjustedQueue(queueId: string): boolean {
  return queueId !== 'ranked_1v1_solo';
}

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
