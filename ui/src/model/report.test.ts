import { describe, expect, it } from 'vitest';
import type { PurchaseRecord, RoundReport } from '@korva/contracts';
import {
  formatDuration,
  playerPurchases,
  roundPurchaseSummary,
  roundStatsSummary,
  spendBarWidth,
  tallyUnitPurchases,
  winReasonText,
} from './report';

const buy = (itemName: string, cost: PurchaseRecord['cost'], extra: Partial<PurchaseRecord> = {}): PurchaseRecord => ({
  playerUserId: 'u-1',
  playerSlot: 0,
  round: 1,
  type: 'unit',
  itemName,
  itemId: itemName.toLowerCase(),
  cost,
  ...extra,
});

const round = (playerStats?: RoundReport['playerStats']): RoundReport => ({
  round: 1,
  durationSeconds: 30,
  scoreAfterRound: { team0: 1, team1: 0 },
  playerStats,
});

const stats = (extra: Partial<NonNullable<RoundReport['playerStats']>[number]> = {}) => ({
  playerUserId: 'u-1',
  playerSlot: 0,
  unitsSpawned: 6,
  kills: 3,
  deaths: 1,
  damageDealt: 410.6,
  damageTaken: 120,
  byUnitType: [],
  ...extra,
});

describe('duration and win reason texts', () => {
  it.each([
    [0, 'duration unavailable'],
    [-3, 'duration unavailable'],
    [undefined, 'duration unavailable'],
    [0.4, '0m 0s'],
    [59.6, '1m 0s'],
    [119.5, '2m 0s'],
    [125, '2m 5s'],
  ])('formatDuration(%s) is %s', (seconds, text) => expect(formatDuration(seconds)).toBe(text));

  it.each([
    ['center_control_held', 'center control held'],
    ['elimination', 'elimination'],
    ['', 'unknown'],
    [undefined, 'unknown'],
    [null, 'unknown'],
  ])('winReasonText(%s) is %s', (reason, text) => expect(winReasonText(reason)).toBe(text));
});

describe('unit tallies', () => {
  it('orders by gold, then count, then name, and keys nameless buys by id or "Unknown unit"', () => {
    const tallies = tallyUnitPurchases([
      buy('Knight', 150),
      buy('Archer', 100),
      buy('Archer', '50'),
      buy('Spearman', 50),
      buy('Mage', 50),
      buy('', 20, { itemId: 'scout' }),
      buy('', 10, { itemId: '' }),
      buy('Forge', 300, { type: 'tech' }),
    ]);
    expect(tallies).toEqual([
      { name: 'Archer', count: 2, gold: 150 },
      { name: 'Knight', count: 1, gold: 150 },
      { name: 'Mage', count: 1, gold: 50 },
      { name: 'Spearman', count: 1, gold: 50 },
      { name: 'scout', count: 1, gold: 20 },
      { name: 'Unknown unit', count: 1, gold: 10 },
    ]);
  });

  it('counts absent, negative and unreadable costs as 0 gold', () => {
    expect(tallyUnitPurchases([buy('Knight', undefined), buy('Knight', -40), buy('Knight', 'lots')])).toEqual([
      { name: 'Knight', count: 3, gold: 0 },
    ]);
  });

  it('draws bars of 100 %, 50 % and 8 % for 300, 150 and 0 gold; none when the largest is 0', () => {
    expect([300, 150, 0].map((gold) => spendBarWidth(gold, 300))).toEqual([100, 50, 8]);
    expect(spendBarWidth(0, 0)).toBe(0);
  });

  it('leaves out purchases of the computer side', () => {
    const run = {
      playerUserId: 'u-1',
      purchases: [
        buy('Knight', 100),
        buy('Ghoul', 80, { playerUserId: 'ai', playerSlot: 1 }),
        buy('Archer', 60, { playerUserId: 'other', playerSlot: 0 }),
      ],
    };
    expect(playerPurchases(run).map((purchase) => purchase.itemName)).toEqual(['Knight', 'Archer']);
    expect(playerPurchases({ playerUserId: 'u-1' })).toEqual([]);
  });

  it('summarises one round for the asked types', () => {
    const purchases = [
      buy('Knight', 150),
      buy('Knight', 150),
      buy('Archer', 60),
      buy('Forge', 90, { type: 'tech' }),
      buy('Plate', 40, { type: 'armory' }),
      buy('Mage', 80, { round: 2 }),
    ];
    expect(roundPurchaseSummary(purchases, 1, ['unit'])).toBe('2x Knight (300g), 1x Archer (60g)');
    expect(roundPurchaseSummary(purchases, 1, ['tech', 'armory'])).toBe('1x Forge (90g), 1x Plate (40g)');
    expect(roundPurchaseSummary(purchases, 3, ['unit'])).toBe('None recorded.');
  });
});

describe('round stats summary', () => {
  const run = { playerUserId: 'u-1' };
  it.each([
    [
      'per unit type, zero rows left out',
      round([
        stats({
          byUnitType: [
            { unitType: 'Knight', unitsSpawned: 4, kills: 2, deaths: 1, damageDealt: 300.4, damageTaken: 90 },
            { unitType: '', unitsSpawned: 0, kills: 0, deaths: 0, damageDealt: 0, damageTaken: 5 },
            { unitType: 'Archer', unitsSpawned: 0, kills: 0, deaths: 0, damageDealt: 0, damageTaken: 0 },
          ],
        }),
      ]),
      'Knight: 4 spawned, 2 kills, 300 dmg; Unknown: 0 spawned, 0 kills, 0 dmg',
    ],
    [
      'all unit rows zero: the totals line',
      round([stats({ byUnitType: [{ unitType: 'Knight', unitsSpawned: 0, kills: 0, deaths: 0, damageDealt: 0, damageTaken: 0 }] })]),
      '6 spawned, 3 kills, 411 damage.',
    ],
    ['the computer side only', round([stats({ playerUserId: 'ai', playerSlot: 1 })]), 'No unit stats recorded.'],
    ['no stats at all', round(undefined), 'No unit stats recorded.'],
  ])('%s', (_, report, text) => expect(roundStatsSummary(run, report)).toBe(text));
});
