import type { QueueRating, RankedMatch, RankedSession, RankedTicket } from '@korva/contracts';
import type { PlayerProfile } from './records';

export type { RankedLadderEntry, RankedMatch, RankedSession, RankedTicket } from '@korva/contracts';

export interface RankedQueue {
  id: string;
  label: string;
  partyRule: string;
  description: string;
  rating: 'Elo' | 'Adjusted Elo';
}

// The three ranked queues, in the order their cards stand.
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

export const DuelQueueId = 'ranked_1v1_solo';

// Every queue but the duel ranks by adjusted values.
export function isAdjustedQueue(queueId: string): boolean {
  return queueId !== DuelQueueId;
}

export function queueLabel(queueId: string): string {
  return RankedQueues.find((queue) => queue.id === queueId)?.label ?? 'ranked';
}

export function activeQueueId(session: RankedSession | null): string {
  return session?.ticket?.queueId ?? session?.match?.queueId ?? '';
}

// A join answer is a match when it carries teams, else a ticket.
export function isRankedMatch(answer: RankedTicket | RankedMatch): answer is RankedMatch {
  return 'teamA' in answer;
}

// Whole minutes and zero-padded seconds; negative or unreadable spans read as none.
export function formatClock(ms: number): string {
  const seconds = Number.isFinite(ms) ? Math.floor(Math.max(0, ms) / 1000) : 0;
  return `${Math.floor(seconds / 60)}m ${String(seconds % 60).padStart(2, '0')}s`;
}

// An unreadable deadline counts as passed.
export function formatTimeLeft(deadline: string, clock: number): string {
  const at = Date.parse(deadline);
  return formatClock(Number.isNaN(at) ? 0 : Math.max(0, at - clock));
}

export function formatDelta(n: number): string {
  return n > 0 ? `+${n}` : String(n);
}

// The rating the profile summary shows: the duel's, else the first held.
export function summaryRating(profile: PlayerProfile): QueueRating | undefined {
  return profile.ratings.find((rating) => rating.queueId === DuelQueueId) ?? profile.ratings[0];
}

// The queue's actions, run by the shell so the Ranked view and the queue bar on every other view share them.
export interface RankedActions {
  join: (queueId: string) => Promise<void>;
  leave: () => Promise<void>;
  accept: () => Promise<void>;
  lockFaction: (factionId: string) => Promise<void>;
  launch: () => Promise<void>;
}
