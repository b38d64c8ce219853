import { call } from './client';

export const getMatch = (matchId: string) => call('getMatch', { params: { matchId } });
