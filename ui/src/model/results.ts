import type {
  MatchRecord,
  PlayedMatch,
  QuestReward,
  RankedLadderEntry,
  RatingChange,
  SinglePlayerLadderEntry,
  SinglePlayerRun,
} from '@korva/contracts';
import { formatDelta, isAdjustedQueue, queueLabel } from './ranked';

// Teams read as the lobby names them: team 0 is "Team A", team 1 "Team B".
export function teamName(team: number): string {
  return `Team ${String.fromCharCode(65 + (Number.isInteger(team) && team >= 0 && team < 26 ? team : 0))}`;
}

// The match's winner, else the report's; absent when neither names one.
export function winningTeam(match: Pick<MatchRecord, 'winnerTeam' | 'report'>): number | undefined {
  if (typeof match.winnerTeam === 'number') return match.winnerTeam;
  return typeof match.report?.winnerTeam === 'number' ? match.report.winnerTeam : undefined;
}

export type Outcome = 'Victory' | 'Defeat';

// The player's own result: only for a player of the match, and only when it has a winner.
export function matchOutcome(match: Pick<MatchRecord, 'winnerTeam' | 'report' | 'participants'>, userId: string): Outcome | undefined {
  const mine = (match.participants ?? []).find((entry) => entry.userId === userId);
  const winner = winningTeam(match);
  if (!mine || winner === undefined) return undefined;
  return mine.team === winner ? 'Victory' : 'Defeat';
}

// A quest a match completed, as the post-game lists them: its title and the crowns it paid.
export function questRewardText(quest: QuestReward): string {
  return `${quest.title} +${quest.rewardCurrency}`;
}

// The rating change as the ranked screen shows ratings: the duel's own, every other queue's adjusted.
export function ratingChangeText(change: RatingChange): string {
  const delta = Math.round(isAdjustedQueue(change.queueId) ? change.adjustedElo : change.elo);
  return `${formatDelta(delta)} ${queueLabel(change.queueId)} rating`;
}

export type { PlayedMatch };

// The player's records as the shell reads them for a screen that lists them: played matches a page at a time,
// one match in full, single-player runs and the ladders. Each screen keys what it asked for and drops late answers.
export interface RecordReaders {
  playedMatches: (query: { kind: string; limit?: number; before?: string }) => Promise<PlayedMatch[]>;
  match: (matchId: string) => Promise<MatchRecord>;
  singlePlayerHistory: (query: { mode?: string; userId?: string; matchId?: string; limit?: number }) => Promise<SinglePlayerRun[]>;
  singlePlayerLadder: (mode: string, limit: number) => Promise<SinglePlayerLadderEntry[]>;
  rankedLadder: (queueId: string) => Promise<RankedLadderEntry[]>;
}
