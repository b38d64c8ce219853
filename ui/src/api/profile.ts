import type { Answer, RequestBody } from '@korva/contracts';
import { jsonBody, request } from './client';

export const getProfile = () => request<Answer<'getProfile'>>('/me/profile');

export const updateOnboarding = (changes: RequestBody<'updateOnboarding'>) =>
  request<Answer<'updateOnboarding'>>('/me/onboarding', { method: 'PATCH', body: jsonBody(changes) });

export const listFactions = () => request<Answer<'listFactions'>>('/factions');
