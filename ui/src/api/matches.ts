import { call } from './client';

export const getMatch = (matchId: string) => call('getMatch', { params: { matchId } });

export interface PlayedMatchesQuery {
  kind: string;
  limit?: number;
  // The last match of the page before.
  before?: string;
}

// Form-encoded in a fixed order: kind, limit (25 unless asked), then before when given.
export function playedMatchesQuery({ kind, limit = 25, before }: PlayedMatchesQuery): string {
  const query = new URLSearchParams({ kind, limit: String(limit) });
  if (before) query.set('before', before);
  return `?${query.toString()}`;
}

export const listPlayedMatches = (query: PlayedMatchesQuery) => call('listPlayedMatches', { query: playedMatchesQuery(query) });
