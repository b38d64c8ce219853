import { factionIndexForId } from '../model/factions';
import { progressionDelta } from '../model/progression';
import { questRewardText, teamName } from '../model/results';
import type { MatchRecord } from '../model/records';
import { CampaignStages } from '../model/singlePlayer';
import { launchSinglePlayer } from './flows';
import type { Shell } from './types';

export const MatchPollIntervalMs = 2500;

// A won Bootcamp lesson goes straight on to the first campaign run; it gets no results screen.
function isWonLesson(match: MatchRecord): boolean {
  return match.kind === 'singleplayer' && match.singlePlayerMode === 'tutorial' && match.winnerTeam === 0;
}

// What the won lesson paid, from its record; none when the service did not say.
export function bootcampRewardText(match: MatchRecord): string {
  const rewards = match.rewards;
  if (!rewards) return '';
  const quests = rewards.questRewards.length > 0 ? ` (${rewards.questRewards.map(questRewardText).join(', ')})` : '';
  return `Bootcamp reward: +${rewards.crownsEarned} crowns${quests}`;
}

// One look at the watched match. `current` says whether this watcher still follows that id; once the
// id is emptied here, later steps only need the same signed-in session.
export async function checkActiveMatch(shell: Shell, matchId: string, current: () => boolean): Promise<void> {
  const { store, memory, deps } = shell;
  const session = memory.session;
  const sameSession = () => memory.session === session && store.getState().signedIn;
  let match: MatchRecord;
  try {
    match = await deps.service.getMatch(matchId);
  } catch {
    return; // The next tick tries again.
  }
  if (!current() || match?.status !== 'completed') return;

  if (isWonLesson(match)) {
    if (memory.handledTutorialMatches.has(match.id)) return;
    memory.handledTutorialMatches.add(match.id);
    const { actions } = store.getState();
    actions.matchEnded();
    actions.openView('singleplayer');
    actions.showStatus('Bootcamp complete. Launching your first Western Kingdoms single-player run...');
    deps.service.updateOnboarding({ tutorialCompleted: true }).then(
      (profile) => {
        if (sameSession()) store.getState().actions.profileChanged(profile);
      },
      () => undefined,
    );
    const westernKingdoms = factionIndexForId(store.getState().factions, 'western-kingdoms', 4);
    await launchSinglePlayer(shell, westernKingdoms, CampaignStages[0], 'campaign');
    // The campaign starts at once, so the lesson's reward joins whatever the launch last said.
    const reward = bootcampRewardText(match);
    if (reward && sameSession()) {
      const { status, actions: latest } = store.getState();
      latest.showStatus(status ? `${status} · ${reward}` : reward);
    }
    return;
  }

  const before = store.getState().profile;
  const after = await deps.service.getProfile().catch(() => null);
  if (!current()) return;
  const winner = teamName(typeof match.winnerTeam === 'number' ? match.winnerTeam : 0);
  store.getState().actions.matchCompleted(match, after, after ? progressionDelta(before, after) : null, `Match complete: ${winner} wins`);
  try {
    const lobbies = await deps.service.listLobbies();
    if (sameSession()) store.getState().actions.lobbiesLoaded(lobbies);
  } catch {
    // The lobby poll brings the list soon enough.
  }
}

// Follows the active match while signed in: at once, then every 2500 ms; a new id, a new faction list
// or a sign-in change starts it over. A check still running when the next tick comes is not doubled.
export function runMatchWatcher(shell: Shell): () => void {
  const { store, deps } = shell;
  let running = true;
  let timer: unknown;
  let generation = 0;

  const restart = () => {
    if (timer !== undefined) deps.clock.clearInterval(timer);
    timer = undefined;
    generation += 1;
    const { signedIn, activeMatchId } = store.getState();
    if (!running || !signedIn || !activeMatchId) return;
    const mine = generation;
    const current = () => running && mine === generation;
    let checking = false;
    const tick = () => {
      if (checking) return;
      checking = true;
      void checkActiveMatch(shell, activeMatchId, current).finally(() => {
        checking = false;
      });
    };
    tick();
    timer = deps.clock.setInterval(tick, MatchPollIntervalMs);
  };

  let seen = store.getState();
  const unsubscribe = store.subscribe((next) => {
    const last = seen;
    seen = next;
    if (next.activeMatchId !== last.activeMatchId || next.factions !== last.factions || next.signedIn !== last.signedIn) restart();
  });
  restart();

  return () => {
    running = false;
    unsubscribe();
    restart();
  };
}
