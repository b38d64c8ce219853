import { failureText } from '../model/failure';
import { ownLaunchToken } from '../model/launch';
import { isRankedMatch, queueLabel } from '../model/ranked';
import { runWithStatus } from '../model/notice';
import type { RankedActions, RankedSession } from '../model/ranked';
import type { LaunchToken } from '../model/records';
import { alertPlayer } from './alerts';
import { launchMultiplayer } from './flows';
import type { Shell } from './types';

export const RankedSessionPollMs = 2500;
export const RankedClockTickMs = 1000;

const OpenMatchStatuses = ['accepting', 'faction_select', 'launch_ready'];

// Queued, or in a match that still waits for the player: the shell follows it whatever the view. A match
// this launcher has launched is the match watcher's.
export function isQueueActive(session: RankedSession | null, activeMatchId = ''): boolean {
  const match = session?.match;
  if (session?.ticket) return true;
  if (!match || !OpenMatchStatuses.includes(match.status)) return false;
  return !(match.status === 'launch_ready' && activeMatchId !== '' && match.matchId === activeMatchId);
}

// Polls the ranked session every 2500 ms and ticks the countdown clock every second while the Ranked view is
// shown or the player is queued or in an open match; signing out or leaving the queue off that view stops both.
// A sign-in asks once, so a queue joined before a restart is followed again. Returns the stop function.
export function runRankedQueue(shell: Shell): () => void {
  const { store, memory, deps } = shell;
  let running = true;
  let poll: unknown;
  let tick: unknown;
  let announced = '';

  const load = (report: boolean) => {
    const session = memory.session;
    const current = () => running && memory.session === session && store.getState().signedIn;
    deps.service.getRankedSession().then(
      (answer) => {
        if (current()) store.getState().actions.rankedSessionLoaded(answer ?? {});
      },
      (failure: unknown) => {
        // Off the Ranked view a failed poll is silent; the next one tries again.
        if (report && current() && store.getState().view === 'ranked') {
          store.getState().actions.showStatus(failureText(failure, 'Could not load ranked queue state'), 'failure');
        }
      },
    );
  };

  const follow = (pollNow: boolean) => {
    const state = store.getState();
    const wanted = running && state.signedIn && (state.view === 'ranked' || isQueueActive(state.rankedSession, state.activeMatchId));
    if (wanted && poll === undefined) {
      poll = deps.clock.setInterval(() => load(true), RankedSessionPollMs);
      tick = deps.clock.setInterval(() => store.getState().actions.rankedClockTicked(Date.now()), RankedClockTickMs);
      state.actions.rankedClockTicked(Date.now());
    } else if (!wanted && poll !== undefined) {
      deps.clock.clearInterval(poll);
      deps.clock.clearInterval(tick);
      poll = undefined;
      tick = undefined;
    }
    if (wanted && pollNow) load(true);
  };

  // A match found once calls the player back once, whichever poll brought it.
  const announce = (session: RankedSession | null) => {
    const match = session?.match;
    if (!match || match.status !== 'accepting' || match.id === announced) return;
    announced = match.id;
    const label = queueLabel(match.queueId);
    alertPlayer(shell, { kind: 'match', title: 'Match found', body: `${label}: accept it in the launcher.` });
  };

  let seen = store.getState();
  const unsubscribe = store.subscribe((next) => {
    const last = seen;
    seen = next;
    if (next.signedIn && !last.signedIn && next.view !== 'ranked') load(false);
    if (next.rankedSession !== last.rankedSession) announce(next.rankedSession);
    const moved = next.view !== last.view || next.rankedSession !== last.rankedSession || next.activeMatchId !== last.activeMatchId;
    if (next.signedIn !== last.signedIn || moved) {
      follow(next.view === 'ranked' && (last.view !== 'ranked' || !last.signedIn));
    }
  });
  if (store.getState().signedIn && store.getState().view !== 'ranked') load(false);
  follow(true);

  return () => {
    running = false;
    unsubscribe();
    follow(false);
  };
}

// The ranked actions, bound to the shell so the queue bar runs them from any view. One at a time: each sets the
// busy mark first and clears it at the end; its outcome goes to the status line and the notice.
export function rankedActions(
  shell: Shell,
  launch: (token: LaunchToken) => Promise<void> = (token) => launchMultiplayer(shell, token),
): RankedActions {
  const { store, deps } = shell;
  const refresh = async () => {
    const session = shell.memory.session;
    const answer = await deps.service.getRankedSession();
    if (shell.memory.session === session && store.getState().signedIn) store.getState().actions.rankedSessionLoaded(answer ?? {});
  };
  const run = (mark: string, steps: () => Promise<string | undefined>, fallback: string) =>
    runWithStatus((...args) => store.getState().actions.showStatus(...args), steps, fallback, {
      on: () => store.getState().actions.rankedBusyChanged(mark),
      off: () => store.getState().actions.rankedBusyChanged(''),
    });
  const matchId = () => store.getState().rankedSession?.match?.id ?? '';

  return {
    join: (queueId: string) =>
      run(
        queueId,
        async () => {
          const answer = await deps.service.joinRankedQueue(queueId);
          await refresh();
          return isRankedMatch(answer) ? `Match found: ${answer.id}` : `Queued for ${queueLabel(queueId)}`;
        },
        'Could not join queue',
      ),
    leave: () =>
      run(
        'leave',
        async () => {
          await deps.service.leaveRankedQueue();
          await refresh();
          return 'Left ranked queue';
        },
        'Could not leave queue',
      ),
    accept: () =>
      run(
        'accept',
        async () => {
          await deps.service.acceptRankedMatch(matchId());
          await refresh();
          return 'Ranked match accepted';
        },
        'Could not accept ranked match',
      ),
    lockFaction: (factionId: string) =>
      run(
        'faction',
        async () => {
          await deps.service.lockRankedFaction(matchId(), factionId);
          await refresh();
          const name = store.getState().factions.find((faction) => faction.id === factionId)?.name ?? factionId;
          return `Faction locked: ${name}`;
        },
        'Could not lock ranked faction',
      ),
    // The launch flow reports its own progress and result.
    launch: () =>
      run(
        'launch',
        async () => {
          const { profile } = store.getState();
          if (!profile) return undefined;
          const id = matchId();
          const answer = await deps.service.launchRankedMatch(id);
          let token = ownLaunchToken(answer, profile.id);
          if (!token) token = (await deps.service.getRankedLaunch(id))?.launchToken;
          if (!token) throw new Error('Could not launch ranked match');
          await launch(token);
          await refresh();
          return undefined;
        },
        'Could not launch ranked match',
      ),
  };
}
