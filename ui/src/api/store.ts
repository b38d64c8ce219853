import type { Answer } from '@korva/contracts';
import { jsonBody, request } from './client';

export const buyFactionWithCurrency = (factionId: string) =>
  request<Answer<'buyFactionWithCurrency'>>(`/store/factions/${encodeURIComponent(factionId)}/buy`, { method: 'POST' });

export const buyFactionWithCash = (factionId: string) =>
  request<Answer<'buyFactionWithCash'>>(`/store/factions/${encodeURIComponent(factionId)}/cash`, {
    method: 'POST',
    body: jsonBody({}),
  });
