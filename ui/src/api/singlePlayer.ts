import type { Answer, RequestBody } from '@korva/contracts';
import { jsonBody, request } from './client';

export const createSinglePlayerMatch = (match: RequestBody<'createSinglePlayerMatch'>) =>
  request<Answer<'createSinglePlayerMatch'>>('/single-player/matches', { method: 'POST', body: jsonBody(match) });

// Both queries are ready form-encoded strings starting with "?" (or empty).
export const getSinglePlayerLadder = (query: string) =>
  request<Answer<'getSinglePlayerLadder'>>(`/single-player/ladders${query}`);

export const getSinglePlayerHistory = (query: string) =>
  request<Answer<'getSinglePlayerHistory'>>(`/single-player/matches/history${query}`);
