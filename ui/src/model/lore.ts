import type { Faction } from './records';
import { unitPortrait } from './portraits';

export type Difficulty = 'Low' | 'Medium' | 'High';

export interface FactionUnit {
  name: string;
  image: string;
}

export interface FactionUpgrade {
  name: string;
  detail: string;
}

export interface FactionLore {
  tagline: string;
  lore: string;
  theme: [string, string, string];
  identity: string;
  difficulty: Difficulty;
  accent: string;
  units: FactionUnit[];
  upgrades: FactionUpgrade[];
}

function units(factionId: string, list: Array<[name: string, key: string]>): FactionUnit[] {
  return list.map(([name, key]) => ({ name, image: unitPortrait(factionId, key) }));
}

function upgrades(list: Array<[name: string, detail: string]>): FactionUpgrade[] {
  return list.map(([name, detail]) => ({ name, detail }));
}

export const FactionLoreTable: Readonly<Record<string, FactionLore>> = {
  undead: {
    tagline: 'Attrition never rests',
    lore: 'The grave courts do not win by haste. They grind enemy lines down with cold discipline, soul-draining magic, and bodies that refuse to stay still.',
    theme: ['Attrition', 'Tenacity', 'Necromancy'],
    identity: 'Sustained pressure and late-fight staying power',
    difficulty: 'Medium',
    accent: '#6fb184',
    units: units('undead', [
      ['Spearman', 'spearman'],
      ['Knight', 'knight'],
      ['Mage', 'mage'],
      ['Archer', 'archer'],
    ]),
    upgrades: upgrades([
      ['Endless Dead', 'Refills the line with more bodies when the war drags on.'],
      ['Soul Leech', 'Rewards long trades with sustain and pressure.'],
      ['Lich Ascendant', 'Turns spellcasters into a terrifying damage core.'],
    ]),
  },
  barbarians: {
    tagline: 'Break the gate first',
    lore: 'Barbarian clans fight like a storm crossing open ground: reckless charges, brutal cavalry hits, and war cries that make hesitation expensive.',
    theme: ['Raiders', 'Melee', 'Momentum'],
    identity: 'Fast brawling armies that punish weak formations',
    difficulty: 'Low',
    accent: '#d58a54',
    units: units('barbarians', [
      ['Knight', 'knight'],
      ['Spearman', 'spearman'],
      ['Archer', 'archer'],
      ['Mage', 'mage'],
    ]),
    upgrades: upgrades([
      ['War Cry', 'Opens fights with immediate combat tempo.'],
      ['Raider Horde', 'Expands your pressure with extra bodies.'],
      ['Undying Fury', 'Lets damaged troops keep swinging longer.'],
    ]),
  },
  'high-elves': {
    tagline: 'Win before they reach you',
    lore: 'High Elf hosts turn discipline into art: bright volleys, spellwoven armor, and elite formations that make every shot feel deliberate.',
    theme: ['Precision', 'Arcane', 'Ranged'],
    identity: 'Clean ranged scaling with elite magical spikes',
    difficulty: 'Medium',
    accent: '#b7d979',
    units: units('high-elves', [
      ['Archer', 'archer'],
      ['Mage', 'mage'],
      ['Knight', 'knight'],
      ['Spearman', 'spearman'],
    ]),
    upgrades: upgrades([
      ['Keen Fletching', 'Sharpens ranged damage from the opening rounds.'],
      ['Spellweave Focus', 'Pushes caster damage into a true win condition.'],
      ['Starfall Volley', 'Finishes games with overwhelming ranged pressure.'],
    ]),
  },
  'night-elves': {
    tagline: 'They bleed before they see you',
    lore: 'Night Elves strike from bad angles and vanish from good ones, layering poison, speed, and shadow tactics into constant harassment.',
    theme: ['Poison', 'Mobility', 'Skirmish'],
    identity: 'Kiting, flanks, and damage over time',
    difficulty: 'High',
    accent: '#9f8cff',
    units: units('night-elves', [
      ['Archer', 'archer'],
      ['Knight', 'knight'],
      ['Mage', 'mage'],
      ['Spearman', 'spearman'],
    ]),
    upgrades: upgrades([
      ['Fleet Footed', 'Gives the army more control over when fights happen.'],
      ['Poisoned Arrows', 'Adds punishing attrition to ranged trades.'],
      ['Shadowmeld', 'Leans fully into evasive, slippery engagements.'],
    ]),
  },
  'western-kingdoms': {
    tagline: 'Hold the line, then charge',
    lore: 'The Western Kingdoms are built on drilled soldiers, cathedral orders, and knights who turn a clean formation into a decisive push.',
    theme: ['Knights', 'Discipline', 'Bulwark'],
    identity: 'Balanced fundamentals with powerful cavalry payoffs',
    difficulty: 'Low',
    accent: '#d7bd73',
    units: units('western-kingdoms', [
      ['Paladin', 'paladin'],
      ['Knight', 'knight'],
      ['Spearman', 'spearman'],
      ['Archer', 'archer'],
    ]),
    upgrades: upgrades([
      ['Squires', 'Improves early army efficiency.'],
      ['Knights of the Realm', 'Turns cavalry into the centerpiece.'],
      ['Paladin Orders', 'Caps the roster with elite holy cavalry.'],
    ]),
  },
  dwarves: {
    tagline: 'Slow ground, hard steel',
    lore: 'Dwarven armies do not hurry. They choose a place, fortify it, and make enemies pay for every step with forged armor and stubborn ranks.',
    theme: ['Armor', 'Smithing', 'Defense'],
    identity: 'Durable formations and upgrade-driven scaling',
    difficulty: 'Medium',
    accent: '#c98f62',
    units: units('dwarves', [
      ['Berserker', 'berserker'],
      ['Knight', 'knight'],
      ['Spearman', 'spearman'],
      ['Archer', 'archer'],
    ]),
    upgrades: upgrades([
      ['Forged Plate', 'Adds practical durability to the whole army.'],
      ['Master Smiths', 'Improves the backbone of every engagement.'],
      ['Mountain Kings', 'Creates a powerful late-game infantry identity.'],
    ]),
  },
  orcs: {
    tagline: 'The drumbeat gets louder',
    lore: 'Orc warbands care little for elegance. They bring crude blades, heavy bodies, and enough momentum to turn disorder into a plan.',
    theme: ['Horde', 'War Drums', 'Brute Force'],
    identity: 'Explosive assaults and massed melee pressure',
    difficulty: 'Low',
    accent: '#8fcb67',
    units: units('orcs', [
      ['Heavy Infantry', 'heavy-infantry'],
      ['Spearman', 'spearman'],
      ['Archer', 'archer'],
    ]),
    upgrades: upgrades([
      ['War Party', 'Gets more bodies into the fight early.'],
      ['War Drums', 'Pushes the army into faster, harder engagements.'],
      ['Black Tide', 'Leans into overwhelming mass.'],
    ]),
  },
  'undead-alt': {
    tagline: 'A second grave opens',
    lore: 'This alternate slot fields the Undead roster from another scene lane, useful for players who want the grave-court style without changing the core lineup.',
    theme: ['Alternate Slot', 'Attrition', 'Necromancy'],
    identity: 'Undead access in a secondary roster slot',
    difficulty: 'Medium',
    accent: '#73a3a0',
    units: units('undead-alt', [
      ['Spearman', 'spearman'],
      ['Knight', 'knight'],
      ['Mage', 'mage'],
      ['Archer', 'archer'],
    ]),
    upgrades: upgrades([
      ['Alternate Roster Slot', 'Uses the Undead theme in the launcher faction order.'],
      ['Endless Dead', 'Keeps the signature attrition feel.'],
      ['Lich Ascendant', 'Keeps the caster-heavy late game available.'],
    ]),
  },
  'wood-elves': {
    tagline: 'The forest fires first',
    lore: 'Wood Elves fight as if the terrain itself is taking sides, using outriders, longbows, and wild magic to collapse exposed enemies.',
    theme: ['Longbows', 'Forest', 'Outriders'],
    identity: 'Mobile ranged pressure with forest-born tech spikes',
    difficulty: 'High',
    accent: '#74c69d',
    units: units('wood-elves', [
      ['Archer', 'archer'],
      ['Bolt Thrower', 'bolt-thrower'],
      ['Knight', 'knight'],
      ['Spearman', 'spearman'],
    ]),
    upgrades: upgrades([
      ['Forest Stride', 'Gives skirmishers room to breathe.'],
      ['Longbow Mastery', 'Makes ranged lines more lethal.'],
      ['Wild Hunt', 'Finishes the fantasy with fast, punishing pressure.'],
    ]),
  },
  tidescale: {
    tagline: 'Tidebound dragon-folk',
    lore: 'Tidescale forces mix reef guardians, tidecallers, and hulking mounts into a compact roster that feels strange, magical, and direct.',
    theme: ['Dragon-folk', 'Tides', 'Magic'],
    identity: 'Distinct roster with strong magical and elite-unit flavor',
    difficulty: 'Medium',
    accent: '#6dc7d7',
    units: units('tidescale', [
      ['Komodo', 'komodo'],
      ['Paladin', 'paladin'],
      ['Mage', 'mage'],
      ['Spearman', 'spearman'],
    ]),
    upgrades: upgrades([
      ['Blessing of Tides', 'Adds sustain and oceanic resilience.'],
      ['Riptide Charge', 'Creates sudden tempo in mid-game fights.'],
      ['Tempest Host', 'Turns the army into a magical storm front.'],
    ]),
  },
};

// Factions the service adds later still get a presentable card.
export function factionLore(faction: Pick<Faction, 'id' | 'description'>): FactionLore {
  return (
    FactionLoreTable[faction.id] ?? {
      tagline: faction.description,
      lore: faction.description,
      theme: ['Faction', 'Roster', 'Korva'],
      identity: 'Flexible roster built for Korva battles',
      difficulty: 'Medium',
      accent: '#74b087',
      units: [],
      upgrades: [{ name: 'Faction Tech', detail: 'Upgrade details are available in the in-match tech tree.' }],
    }
  );
}
