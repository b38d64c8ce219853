import type { PlayerProfile, ProgressionDelta, UnlockState } from './records';

// A size is locked only when the profile says so; without a profile every size is open.
export function lockedReason(profile: PlayerProfile | null, size: number): string | undefined {
  const unlock = quickplayUnlock(profile, size);
  return unlock && !unlock.unlocked ? unlock.reason : undefined;
}

export function quickplayUnlock(profile: PlayerProfile | null | undefined, size: number): UnlockState | undefined {
  if (!profile) return undefined;
  const unlocks = profile.progression.unlocks;
  return size === 1 ? unlocks.quickplay1v1 : unlocks.quickplayTeam;
}

export function unlockStatusText(state: UnlockState | null | undefined): string {
  if (!state) return 'Loading';
  if (state.unlocked) return 'Unlocked';
  return `${state.progress}/${state.target} - ${state.reason}`;
}

export function progressionDelta(before: PlayerProfile | null | undefined, after: PlayerProfile): ProgressionDelta {
  const wallet = after.progression.wallet.softCurrency;
  const currencyEarned = before ? Math.max(0, wallet - before.progression.wallet.softCurrency) : 0;
  const earlier = new Map((before?.progression.quests ?? []).map((quest) => [quest.id, quest] as const));
  const completedQuests = after.progression.quests
    .filter((quest) => quest.progress.completed && Boolean(quest.progress.rewardedAt))
    .filter((quest) => {
      if (!before) return true;
      const previous = earlier.get(quest.id);
      // A reward paid before the match shows the same instant on both sides.
      return !previous || (previous.progress.rewardedAt ?? '') !== (quest.progress.rewardedAt ?? '');
    })
    .map((quest) => `${quest.title} +${quest.rewardCurrency}`);
  return { currencyEarned, wallet, completedQuests };
}
