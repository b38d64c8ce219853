import type { Answer } from '@korva/contracts';
import { jsonBody, request } from './client';

export const joinRankedQueue = (queueId: string) =>
  request<Answer<'joinRankedQueue'>>(`/ranked/queues/${queueId}/join`, { method: 'POST', body: jsonBody({}) });

export const getRankedSession = () => request<Answer<'getRankedSession'>>('/ranked/session');

export const leaveRankedQueue = () => request<Answer<'leaveRankedQueue'>>('/ranked/queue/leave', { method: 'POST' });

export const acceptRankedMatch = (rankedMatchId: string) =>
  request<Answer<'acceptRankedMatch'>>(`/ranked/matches/${rankedMatchId}/accept`, { method: 'POST' });

export const lockRankedFaction = (rankedMatchId: string, factionId: string) =>
  request<Answer<'lockRankedFaction'>>(`/ranked/matches/${rankedMatchId}/faction`, {
    method: 'POST',
    body: jsonBody({ factionId }),
  });

export const launchRankedMatch = (rankedMatchId: string) =>
  request<Answer<'launchRankedMatch'>>(`/ranked/matches/${rankedMatchId}/launch`, { method: 'POST' });

export const getRankedLaunch = (rankedMatchId: string) =>
  request<Answer<'getRankedLaunch'>>(`/ranked/matches/${rankedMatchId}/launch`);

// The query is a ready form-encoded string starting with "?" (or empty).
export const getRankedLadder = (queueId: string, query: string) =>
  request<Answer<'getRankedLadder'>>(`/ranked/ladders/${queueId}${query}`);

// Five entries; every queue but the duel ranks by adjusted values.
export function rankedLadderQuery(queueId: string): string {
  const query = new URLSearchParams({ limit: '5' });
  if (queueId !== 'ranked_1v1_solo') query.set('adjusted', '1');
  return `?${query.toString()}`;
}

export const loadRankedLadder = (queueId: string) => getRankedLadder(encodeURIComponent(queueId), rankedLadderQuery(queueId));
