import { call } from './client';

export const joinRankedQueue = (queueId: string) => call('joinRankedQueue', { params: { queueId }, body: {} });

export const getRankedSession = () => call('getRankedSession');

export const leaveRankedQueue = () => call('leaveRankedQueue');

export const acceptRankedMatch = (rankedMatchId: string) => call('acceptRankedMatch', { params: { rankedMatchId } });

export const lockRankedFaction = (rankedMatchId: string, factionId: string) =>
  call('lockRankedFaction', { params: { rankedMatchId }, body: { factionId } });

export const launchRankedMatch = (rankedMatchId: string) => call('launchRankedMatch', { params: { rankedMatchId } });

export const getRankedLaunch = (rankedMatchId: string) => call('getRankedLaunch', { params: { rankedMatchId } });

// The query is a ready form-encoded string starting with "?" (or empty).
export const getRankedLadder = (queueId: string, query: string) => call('getRankedLadder', { params: { queueId }, query });

// Five entries; every queue but the duel ranks by adjusted values.
export function rankedLadderQuery(queueId: string): string {
  const query = new URLSearchParams({ limit: '5' });
  if (queueId !== 'ranked_1v1_solo') query.set('adjusted', '1');
  return `?${query.toString()}`;
}

export const loadRankedLadder = (queueId: string) => getRankedLadder(queueId, rankedLadderQuery(queueId));
