import { describe, expect, it } from 'vitest';
import { profileFixture } from '../../test/fakeService';
import type { PlayerProfile, Quest, UnlockState } from './records';
import { progressionDelta, quickplayUnlock, unlockStatusText } from './progression';

function profile(softCurrency: number, quests: Quest[]): PlayerProfile {
  const base = profileFixture() as PlayerProfile;
  return { ...base, progression: { ...base.progression, wallet: { softCurrency }, quests } };
}

const quest = (id: string, title: string, reward: number, completed: boolean, rewardedAt?: string): Quest => ({
  id,
  title,
  rewardCurrency: reward,
  progress: { completed, ...(rewardedAt !== undefined ? { rewardedAt } : {}) },
});

describe('unlockStatusText', () => {
  it.each<[string, UnlockState | undefined, string]>([
    ['absent', undefined, 'Loading'],
    ['unlocked', { unlocked: true, reason: 'x', progress: 3, target: 3 }, 'Unlocked'],
    ['locked', { unlocked: false, reason: 'Play 3 matches', progress: 1, target: 3 }, '1/3 - Play 3 matches'],
  ])('%s', (_name, state, text) => {
    expect(unlockStatusText(state)).toBe(text);
  });
});

describe('quickplayUnlock', () => {
  it('uses the 1v1 unlock for size 1 and the team unlock otherwise', () => {
    const p = profileFixture() as PlayerProfile;
    const team = { unlocked: false, reason: 'team', progress: 0, target: 1 };
    p.progression.unlocks.quickplayTeam = team;
    expect(quickplayUnlock(p, 1)).toBe(p.progression.unlocks.quickplay1v1);
    expect(quickplayUnlock(p, 2)).toBe(team);
    expect(quickplayUnlock(p, 3)).toBe(team);
    expect(quickplayUnlock(null, 1)).toBeUndefined();
  });
});

describe('progressionDelta', () => {
  const scout = quest('q1', 'Scout', 50, true, '2026-03-01T10:00:00Z');

  it.each([
    ['earned crowns and a newly rewarded quest', profile(100, [quest('q1', 'Scout', 50, false)]), profile(180, [scout]), 80, ['Scout +50']],
    ['a lower wallet earns nothing', profile(300, []), profile(120, []), 0, []],
    ['a quest rewarded before the match is not listed', profile(100, [scout]), profile(150, [scout]), 50, []],
    [
      'a quest rewarded again is listed',
      profile(100, [scout]),
      profile(150, [{ ...scout, progress: { completed: true, rewardedAt: '2026-03-02T00:00:00Z' } }]),
      50,
      ['Scout +50'],
    ],
    ['completed but not yet rewarded', profile(100, []), profile(100, [quest('q2', 'Win', 20, true, '')]), 0, []],
    [
      'no profile before: nothing earned, every rewarded quest counts',
      undefined,
      profile(90, [scout, quest('q3', 'Hold', 30, true, '2026-03-01T11:00:00Z')]),
      0,
      ['Scout +50', 'Hold +30'],
    ],
  ])('%s', (_name, before, after, earned, quests) => {
    expect(progressionDelta(before, after)).toEqual({
      currencyEarned: earned,
      wallet: after.progression.wallet.softCurrency,
      completedQuests: quests,
    });
  });
});
