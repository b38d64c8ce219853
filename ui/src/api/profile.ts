import type { RequestBody } from '@korva/contracts';
import { call } from './client';

export const getProfile = () => call('getProfile');

export const updateOnboarding = (changes: RequestBody<'updateOnboarding'>) => call('updateOnboarding', { body: changes });

export const listFactions = () => call('listFactions');
