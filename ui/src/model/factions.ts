import type { Faction } from './records';

export { DefaultFactions } from './records';
export { FactionLoreTable, factionLore } from './lore';
export type { FactionLore, FactionUnit, FactionUpgrade } from './lore';

// Used wherever a faction record lacks a price, so badge, card and button always agree.
export const FallbackSoftPrice = 1000;

export function softPrice(faction: Faction): number {
  return faction.access?.softPrice ?? FallbackSoftPrice;
}

export function factionLabel(factions: readonly Faction[], factionId: string): string {
  const faction = factions.find((entry) => entry.id === factionId);
  return faction ? `${faction.index} - ${faction.name}` : factionId;
}

export function factionOptionLabel(faction: Faction): string {
  const access = faction.access;
  if (access?.owned) return `${faction.name} · owned`;
  if (access?.freeRotation) return `${faction.name} · free`;
  if (access && !access.accessible) return `${faction.name} · locked`;
  return faction.name;
}

export function factionAccessBadge(faction: Faction): string {
  const access = faction.access;
  if (access?.includedInBaseGame) return 'Included';
  if (access?.owned) return 'Owned';
  if (access?.freeRotation) return 'Free rotation';
  if (access?.purchasable) return `${softPrice(faction)} crowns`;
  if (access && !access.accessible) return 'Locked';
  return 'Available';
}

export function defaultShopFaction(factions: readonly Faction[]): string {
  const pick =
    factions.find((faction) => faction.access?.purchasable) ??
    factions.find((faction) => !faction.access?.owned && !faction.access?.includedInBaseGame) ??
    factions.find((faction) => faction.id === 'tidescale') ??
    factions[0];
  return pick?.id ?? '';
}

export function factionIdForIndex(factions: readonly Faction[], index: number): string {
  return factions.find((faction) => faction.index === index)?.id ?? String(index);
}

export function factionIndexForId(factions: readonly Faction[], factionId: string, fallback: number): number {
  return factions.find((faction) => faction.id === factionId)?.index ?? fallback;
}

// How a faction is bought: with crowns, or (once the store opens) with money.
export type PurchaseKind = 'currency' | 'cash';

// The shell's purchase: the service's, then the profile and the factions it changed, which it answers with.
export type UnlockFaction = (kind: PurchaseKind, factionId: string) => Promise<Faction[]>;
