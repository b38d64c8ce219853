import { describe, expect, it } from 'vitest';
import type { Faction, FactionAccess } from './records';
import {
  DefaultFactions,
  FactionLoreTable,
  defaultShopFaction,
  factionAccessBadge,
  factionIdForIndex,
  factionIndexForId,
  factionLabel,
  factionLore,
  factionOptionLabel,
} from './factions';
import { UnitPortraits } from './portraits';

const none: FactionAccess = { accessible: false, owned: false, freeRotation: false, includedInBaseGame: false, purchasable: false };
const faction = (id: string, access?: Partial<FactionAccess>, index = 0): Faction => ({
  id,
  index,
  name: id.toUpperCase(),
  description: `${id} description`,
  ...(access ? { access: { ...none, ...access } } : {}),
});

describe('faction labels', () => {
  it.each([
    ['tidescale', '9 - Tidescale'],
    ['undead', '0 - Undead'],
    ['no-such-faction', 'no-such-faction'],
  ])('factionLabel(%s) = %s', (id, label) => {
    expect(factionLabel(DefaultFactions, id)).toBe(label);
  });

  it.each([
    ['owned beats free rotation', faction('a', { owned: true, freeRotation: true, accessible: true }), 'A · owned'],
    ['free rotation', faction('a', { freeRotation: true, accessible: true }), 'A · free'],
    ['locked', faction('a', { accessible: false }), 'A · locked'],
    ['accessible, nothing else', faction('a', { accessible: true }), 'A'],
    ['no access record', faction('a'), 'A'],
  ])('factionOptionLabel: %s', (_name, entry, label) => {
    expect(factionOptionLabel(entry)).toBe(label);
  });

  it.each([
    ['included beats purchasable', faction('a', { includedInBaseGame: true, purchasable: true, softPrice: 500 }), 'Included'],
    ['owned', faction('a', { owned: true, freeRotation: true }), 'Owned'],
    ['free rotation', faction('a', { freeRotation: true, purchasable: true }), 'Free rotation'],
    ['purchasable shows its price', faction('a', { purchasable: true, softPrice: 750 }), '750 crowns'],
    ['purchasable without price', faction('a', { purchasable: true }), '1000 crowns'],
    ['locked', faction('a', { accessible: false }), 'Locked'],
    ['accessible', faction('a', { accessible: true }), 'Available'],
    ['no access record', faction('a'), 'Available'],
  ])('factionAccessBadge: %s', (_name, entry, badge) => {
    expect(factionAccessBadge(entry)).toBe(badge);
  });
});

describe('defaultShopFaction', () => {
  it.each([
    ['built-in list without access data', DefaultFactions, 'undead'],
    ['first purchasable wins', [faction('a', { owned: true }), faction('b', {}), faction('c', { purchasable: true })], 'c'],
    [
      'else first neither owned nor included',
      [faction('a', { owned: true }), faction('b', { includedInBaseGame: true }), faction('c', {})],
      'c',
    ],
    ['else tidescale', [faction('a', { owned: true }), faction('tidescale', { includedInBaseGame: true })], 'tidescale'],
    ['else the first', [faction('a', { owned: true }), faction('b', { includedInBaseGame: true })], 'a'],
    ['empty list', [], ''],
  ])('%s', (_name, list, id) => {
    expect(defaultShopFaction(list)).toBe(id);
  });
});

describe('index and id lookups', () => {
  it.each([
    [9, 'tidescale'],
    [2, 'high-elves'],
    [42, '42'],
  ])('factionIdForIndex(%i) = %s', (index, id) => {
    expect(factionIdForIndex(DefaultFactions, index)).toBe(id);
  });

  it('factionIndexForId falls back for unknown ids', () => {
    expect(factionIndexForId(DefaultFactions, 'orcs', 0)).toBe(6);
    expect(factionIndexForId(DefaultFactions, 'gnomes', 3)).toBe(3);
  });
});

describe('lore and portraits', () => {
  it('has lore for every built-in faction and a portrait for each of its 39 units', () => {
    const units = DefaultFactions.flatMap((entry) => factionLore(entry).units);
    expect(Object.keys(FactionLoreTable).sort()).toEqual(DefaultFactions.map((entry) => entry.id).sort());
    expect(units).toHaveLength(39);
    expect(units.every((unit) => unit.image !== '')).toBe(true);
    expect(Object.keys(UnitPortraits)).toHaveLength(39);
    expect(UnitPortraits['./assets/shop/orcs/heavy-infantry.png']).toBeTruthy();
  });

  it('gives an unknown faction the generic presentation', () => {
    const lore = factionLore(faction('gnomes'));
    expect(lore).toMatchObject({
      tagline: 'gnomes description',
      lore: 'gnomes description',
      theme: ['Faction', 'Roster', 'Korva'],
      identity: 'Flexible roster built for Korva battles',
      difficulty: 'Medium',
      accent: '#74b087',
      units: [],
      upgrades: [{ name: 'Faction Tech', detail: 'Upgrade details are available in the in-match tech tree.' }],
    });
  });
});
