import type { Answer } from '@korva/contracts';
import { request } from './client';

export const getMatch = (matchId: string) => request<Answer<'getMatch'>>(`/matches/${encodeURIComponent(matchId)}`);
