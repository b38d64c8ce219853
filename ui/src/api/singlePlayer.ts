import type { RequestBody } from '@korva/contracts';
import { call } from './client';

export const createSinglePlayerMatch = (match: RequestBody<'createSinglePlayerMatch'>) => call('createSinglePlayerMatch', { body: match });

// Both queries are ready form-encoded strings starting with "?" (or empty).
export const getSinglePlayerLadder = (query: string) => call('getSinglePlayerLadder', { query });

export const getSinglePlayerHistory = (query: string) => call('getSinglePlayerHistory', { query });

export interface HistoryQuery {
  mode?: string;
  userId?: string;
  matchId?: string;
  limit?: number;
}

// Form-encoded in a fixed order: mode, userId, matchId (each only when given), then limit (25 unless asked).
export function historyQuery({ mode, userId, matchId, limit = 25 }: HistoryQuery): string {
  const query = new URLSearchParams();
  if (mode) query.set('mode', mode);
  if (userId) query.set('userId', userId);
  if (matchId) query.set('matchId', matchId);
  query.set('limit', String(limit));
  return `?${query.toString()}`;
}

export const loadSinglePlayerHistory = (query: HistoryQuery) => getSinglePlayerHistory(historyQuery(query));

export const loadSinglePlayerLadder = (mode = 'campaign', limit = 10) =>
  getSinglePlayerLadder(`?${new URLSearchParams({ mode, limit: String(limit) }).toString()}`);
