import { call } from './client';

export const buyFactionWithCurrency = (factionId: string) => call('buyFactionWithCurrency', { params: { factionId } });

export const buyFactionWithCash = (factionId: string) => call('buyFactionWithCash', { params: { factionId }, body: {} });
