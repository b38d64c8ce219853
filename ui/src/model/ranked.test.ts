import { describe, expect, it } from 'vitest';
import { formatClock, formatDelta, formatTimeLeft, queueLabel } from './ranked';

describe('ranked formatting', () => {
  it.each([
    [75000, '1m 15s'],
    [5000, '0m 05s'],
    [999, '0m 00s'],
    [0, '0m 00s'],
    [-4000, '0m 00s'],
    [3600000, '60m 00s'],
    [Number.NaN, '0m 00s'],
  ])('formatClock(%s) is %s', (ms, text) => expect(formatClock(ms)).toBe(text));

  it.each([
    ['2026-01-01T00:01:15.000Z', Date.parse('2026-01-01T00:00:00.000Z'), '1m 15s'],
    ['2026-01-01T00:00:00.000Z', Date.parse('2026-01-01T00:00:30.000Z'), '0m 00s'],
    ['not a time', 0, '0m 00s'],
  ])('formatTimeLeft(%s)', (deadline, clock, text) => expect(formatTimeLeft(deadline, clock)).toBe(text));

  it.each([
    [12, '+12'],
    [0, '0'],
    [-8, '-8'],
  ])('formatDelta(%s) is %s', (n, text) => expect(formatDelta(n)).toBe(text));

  it('names known queues and calls the rest "ranked"', () => {
    expect(['ranked_1v1_solo', 'ranked_3v3_solo', 'ranked_3v3_team', 'quickplay'].map(queueLabel)).toEqual([
      'Ranked Duel',
      'Ranked 3v3 Solo',
      'Ranked 3v3 Team',
      'ranked',
    ]);
  });
});
