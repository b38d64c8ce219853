import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, profileFixture } from '../../../test/fakeService';
import { DefaultFactions } from '../../model/factions';
import type { RankedMatch, RankedSession } from '../../model/ranked';
import type { Faction, LaunchToken, PlayerProfile, QueueRating } from '../../model/records';
import { RankedMatchPanel } from './RankedMatchPanel';
import { RankedScreen } from './RankedScreen';
import { serviceRecords, spiedShell } from '../../../test/testShell';
import { rankedActions, RankedSessionPollMs, runRankedQueue } from '../../shell/rankedQueue';
import { useStore } from 'zustand';

const Now = Date.parse('2026-03-01T12:00:00.000Z');
const at = (ms: number) => new Date(Now + ms).toISOString();
const unlocked = { unlocked: true, reason: '', progress: 3, target: 3 };
const lockedBy = (reason: string) => ({ unlocked: false, reason, progress: 1, target: 3 });

function profile(
  extra: { ratings?: QueueRating[]; eligible?: boolean; ranked?: Record<string, typeof unlocked | undefined>; accessible?: number } = {},
): PlayerProfile {
  const base = profileFixture() as PlayerProfile;
  return {
    ...base,
    ratings: extra.ratings ?? [],
    progression: {
      ...base.progression,
      rankedEligible: extra.eligible ?? true,
      accessibleFactionCount: extra.accessible ?? 3,
      rankedRequiredFactionAccess: 3,
      unlocks: {
        ...base.progression.unlocks,
        ranked: 'ranked' in extra ? extra.ranked! : { ranked_1v1_solo: unlocked, ranked_3v3_solo: unlocked, ranked_3v3_team: unlocked },
      },
    },
  };
}

const rating = (queueId: string, extra: Partial<QueueRating> = {}): QueueRating => ({
  queueId,
  elo: 1100,
  adjustedElo: 1040,
  wins: 4,
  losses: 2,
  visibleTier: 'Silver',
  ...extra,
});

function match(status: string, extra: Partial<RankedMatch> = {}): RankedMatch {
  return {
    id: 'rm-1',
    queueId: 'ranked_1v1_solo',
    status,
    teamA: [{ userId: 'u-1', displayName: 'Ann' }],
    teamB: [{ userId: 'bot', displayName: 'Bot' }],
    acceptedUserIds: [],
    factionSelections: {},
    acceptExpiresAt: at(15000),
    factionSelectExpiresAt: at(75000),
    ...extra,
  };
}

const ladderRoutes = (entries: unknown[] = []) => ({
  'GET /ranked/ladders/ranked_1v1_solo?limit=5': { body: entries },
  'GET /ranked/ladders/ranked_3v3_solo?limit=5&adjusted=1': { body: [] },
  'GET /ranked/ladders/ranked_3v3_team?limit=5&adjusted=1': { body: [] },
});

// The screen as the shell shows it: the shell follows the queue (signed in when there is a profile) and runs
// the actions; the launch is a double.
function renderRanked(
  props: { profile?: PlayerProfile | null; factions?: Faction[]; launchMultiplayer?: (token: LaunchToken) => Promise<void> } = {},
) {
  const launchMultiplayer = props.launchMultiplayer ?? vi.fn(async () => undefined);
  const { shell, actions } = spiedShell();
  const held = props.profile === undefined ? profile() : props.profile;
  if (held) shell.store.getState().actions.signedIn({ id: held.id, displayName: held.displayName }, held);
  shell.store.getState().actions.openView('ranked');
  const stop = runRankedQueue(shell);
  const ranked = rankedActions(shell, launchMultiplayer);
  function Shown() {
    const state = useStore(shell.store);
    return (
      <RankedScreen
        profile={state.profile}
        factions={props.factions ?? [...DefaultFactions]}
        showStatus={state.actions.showStatus}
        openView={state.actions.openView}
        session={state.rankedSession}
        clock={state.rankedClock}
        busy={state.rankedBusy}
        rankedActions={ranked}
        records={serviceRecords()}
      />
    );
  }
  const view = render(<Shown />);
  cleanups.push(stop);
  return { showStatus: actions.showStatus, openView: actions.openView, launchMultiplayer, shell, stop, ...view };
}

const cleanups: (() => void)[] = [];

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const card = (label: string) => within(screen.getByRole('region', { name: label }));
const queueButton = (label: string) => {
  const button = screen.getByRole('region', { name: label }).querySelector('button.queue-button');
  if (!button) throw new Error(`no queue button on ${label}`);
  return button as HTMLButtonElement;
};
const sessionCalls = (service: ReturnType<typeof fakeService>) => service.paths().filter((p) => p === 'GET /ranked/session').length;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Now);
});

afterEach(() => {
  for (const stop of cleanups.splice(0)) stop();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('ranked screen without a ticket or match', () => {
  it('without a profile every queue reads "Log in to queue", is disabled, and no session is asked for', async () => {
    const service = fakeService(ladderRoutes());
    renderRanked({ profile: null });
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(RankedSessionPollMs * 2));
    for (const label of ['Ranked Duel', 'Ranked 3v3 Solo', 'Ranked 3v3 Team']) {
      expect(queueButton(label)).toHaveTextContent('Log in to queue');
      expect(queueButton(label)).toBeDisabled();
    }
    expect(sessionCalls(service)).toBe(0);
    expect(screen.getByText('Ranked locked')).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'Ranked summary' })).not.toBeInTheDocument();
  });

  it('shows ratings, records, tiers and last changes per queue, with defaults for an unrated queue', async () => {
    fakeService({
      ...ladderRoutes([
        { rank: 1, userId: 'u-9', displayName: 'Top', ladderElo: 1400 },
        { rank: 2, userId: 'u-1', displayName: 'Ann', ladderElo: 1100 },
      ]),
      'GET /ranked/session': { body: {} },
    });
    renderRanked({
      profile: profile({
        ratings: [rating('ranked_1v1_solo', { lastDelta: 12 }), rating('ranked_3v3_solo', { lastDelta: 9, lastAdjustedDelta: -7 })],
      }),
    });
    await settle();
    const row = (label: string, key: string) => card(label).getByText(key, { selector: 'dt' }).nextElementSibling?.textContent;
    expect([row('Ranked Duel', 'Elo'), row('Ranked Duel', 'Record'), row('Ranked Duel', 'Tier'), row('Ranked Duel', 'Last match')]).toEqual(
      ['1100', '4-2', 'Silver', '+12'],
    );
    expect([row('Ranked 3v3 Solo', 'Adjusted Elo'), row('Ranked 3v3 Solo', 'Last match')]).toEqual(['1040', '-7']);
    expect([row('Ranked 3v3 Team', 'Adjusted Elo'), row('Ranked 3v3 Team', 'Record'), row('Ranked 3v3 Team', 'Tier')]).toEqual([
      '1000',
      '0-0',
      'Bronze',
    ]);
    expect(card('Ranked 3v3 Team').queryByText('Last match')).not.toBeInTheDocument();

    const ladder = within(screen.getByRole('table', { name: 'Ranked Duel ladder' }));
    expect(ladder.getByText('Ann').closest('tr')).toHaveClass('mine');
    expect(ladder.getByText('Top').closest('tr')).toHaveTextContent('#1Top1400');
    expect(card('Ranked 3v3 Solo').getByText('No ranked games yet')).toBeInTheDocument();
  });

  it.each([
    ['unlocked', unlocked, 'Queue', false],
    ['locked with a reason', lockedBy('Win 3 quickplay games'), 'Win 3 quickplay games', true],
    ['locked without a reason', lockedBy(''), 'Unlock 3 factions', true],
    ['unlock not loaded', undefined, 'Unlock 3 factions', true],
  ])('a queue %s reads "%s"', async (_, state, label, disabled) => {
    fakeService({ ...ladderRoutes(), 'GET /ranked/session': { body: {} } });
    renderRanked({ profile: profile({ ranked: { ranked_1v1_solo: state } }) });
    await settle();
    expect(queueButton('Ranked Duel')).toHaveTextContent(label);
    expect(queueButton('Ranked Duel').hasAttribute('disabled')).toBe(disabled);
  });

  it('a failed ladder load reports and leaves every ladder empty; a failed poll reports and polling goes on', async () => {
    const service = fakeService({
      ...ladderRoutes(),
      'GET /ranked/ladders/ranked_3v3_team?limit=5&adjusted=1': { status: 500, statusText: 'Internal Server Error', raw: '' },
      'GET /ranked/session': { status: 503, statusText: 'Service Unavailable', raw: 'x' },
    });
    const { showStatus } = renderRanked();
    await settle();
    expect(showStatus).toHaveBeenCalledWith('Internal Server Error', 'failure');
    expect(showStatus).toHaveBeenCalledWith('Service Unavailable', 'failure');
    expect(screen.getAllByText('No ranked games yet')).toHaveLength(3);
    await act(() => vi.advanceTimersByTimeAsync(RankedSessionPollMs * 2));
    expect(sessionCalls(service)).toBe(3);
  });
});

describe('ranked profile panels', () => {
  it('summary of a player with only a 3v3 team rating shows that queue and its adjusted rating', async () => {
    fakeService({ ...ladderRoutes(), 'GET /ranked/session': { body: {} } });
    renderRanked({ profile: profile({ ratings: [rating('ranked_3v3_team', { visibleTier: 'Gold', wins: 7, losses: 1 })] }) });
    await settle();
    const summary = screen.getByRole('region', { name: 'Ranked summary' });
    expect(summary).toHaveTextContent('GoldRanked 3v3 TeamAdjusted Elo1040Record7-1');
    expect(screen.getByText('No team picking')).toBeInTheDocument();
  });

  it('requirements list faction access with a shop button and every locked queue, a missing unlock as "Loading"', async () => {
    fakeService({ ...ladderRoutes(), 'GET /ranked/session': { body: {} } });
    const { openView } = renderRanked({
      profile: profile({
        eligible: false,
        accessible: 1,
        ranked: { ranked_1v1_solo: unlocked, ranked_3v3_solo: lockedBy('Reach level 5') },
      }),
    });
    await settle();
    const panel = within(screen.getByRole('region', { name: 'Not ready for ranked yet' }));
    expect(panel.getByText('1/3 ranked factions available')).toBeInTheDocument();
    expect(panel.getAllByRole('heading', { level: 3 }).map((heading) => heading.textContent?.trim())).toEqual([
      'Faction access',
      'Ranked 3v3 Solo',
      'Ranked 3v3 Team',
    ]);
    expect(panel.getByText('1/3 - Reach level 5')).toBeInTheDocument();
    expect(panel.getByText('Loading')).toBeInTheDocument();
    fireEvent.click(panel.getByRole('button', { name: 'Open Shop' }));
    expect(openView).toHaveBeenCalledWith('shop');
    expect(screen.getByText('Finish the requirements below to unlock ranked matchmaking.')).toBeInTheDocument();
  });
});

describe('queueing', () => {
  it('while queued in 3v3 solo the other queues are disabled and the card counts the search time, polled every 2500 ms', async () => {
    const session: RankedSession = { ticket: { queueId: 'ranked_3v3_solo', queuedAt: at(-75000), averageElo: 1033 } };
    const service = fakeService({ ...ladderRoutes(), 'GET /ranked/session': { body: session } });
    renderRanked();
    await settle();
    const searching = within(card('Ranked 3v3 Solo').getByRole('group', { name: 'Searching' }));
    expect(searching.getByText('1m 15s in queue')).toBeInTheDocument();
    expect(searching.getByText('Search Elo: 1033')).toBeInTheDocument();
    expect(queueButton('Ranked Duel')).toBeDisabled();
    expect(queueButton('Ranked 3v3 Team')).toBeDisabled();
    expect(screen.getByRole('region', { name: 'Ranked 3v3 Solo' })).toHaveClass('active');
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(searching.getByText('1m 20s in queue')).toBeInTheDocument();
    expect(sessionCalls(service)).toBe(3);
  });

  it('a ticket from the future counts 0m 00s', async () => {
    fakeService({
      ...ladderRoutes(),
      'GET /ranked/session': { body: { ticket: { queueId: 'ranked_1v1_solo', queuedAt: at(30000), averageElo: 1000 } } },
    });
    renderRanked();
    await settle();
    expect(card('Ranked Duel').getByText('0m 00s in queue')).toBeInTheDocument();
  });

  it.each([
    ['a ticket', { queueId: 'ranked_1v1_solo', queuedAt: at(0), averageElo: 1000 }, 'Queued for Ranked Duel'],
    ['a match at once', match('accepting'), 'Match found: rm-1'],
  ])('joining that answers %s reports it, refreshes and holds "Queueing..." meanwhile', async (_, answer, text) => {
    let release: () => void = () => undefined;
    const service = fakeService({
      ...ladderRoutes(),
      'GET /ranked/session': { body: {} },
      'POST /ranked/queues/ranked_1v1_solo/join': () => new Promise((resolve) => (release = () => resolve({ body: answer }))),
    });
    const { showStatus } = renderRanked();
    await settle();
    fireEvent.click(queueButton('Ranked Duel'));
    await settle();
    expect(queueButton('Ranked Duel')).toHaveTextContent('Queueing...');
    expect(queueButton('Ranked 3v3 Team')).toBeDisabled();
    const before = sessionCalls(service);
    release();
    await settle();
    expect(showStatus).toHaveBeenLastCalledWith(text);
    expect(sessionCalls(service)).toBe(before + 1);
    expect(service.calls.find((call) => call.path.endsWith('/join'))?.body).toEqual({});
    expect(queueButton('Ranked 3v3 Team')).toBeEnabled();
  });

  it('a failed join says so and frees the buttons; leaving reports "Left ranked queue"', async () => {
    const service = fakeService({
      ...ladderRoutes(),
      'GET /ranked/session': { body: {} },
      'POST /ranked/queues/ranked_3v3_team/join': { status: 409, statusText: 'Conflict', raw: 'nope' },
    });
    const { showStatus } = renderRanked();
    await settle();
    fireEvent.click(queueButton('Ranked 3v3 Team'));
    await settle();
    expect(showStatus).toHaveBeenLastCalledWith('Conflict', 'failure');
    expect(queueButton('Ranked 3v3 Team')).toHaveTextContent('Queue');

    service.route('GET /ranked/session', { body: { ticket: { queueId: 'ranked_1v1_solo', queuedAt: at(0), averageElo: 1000 } } });
    service.route('POST /ranked/queue/leave', { body: {} });
    await act(() => vi.advanceTimersByTimeAsync(RankedSessionPollMs));
    fireEvent.click(card('Ranked Duel').getByRole('button', { name: 'Leave queue' }));
    await settle();
    expect(showStatus).toHaveBeenLastCalledWith('Left ranked queue');
  });
});

describe('the found match', () => {
  const panel = (found: RankedMatch, busy = '') =>
    render(
      <RankedMatchPanel
        busy={busy}
        clock={Now}
        factions={[
          {
            ...DefaultFactions[9]!,
            access: { accessible: true, owned: true, freeRotation: false, includedInBaseGame: false, purchasable: false },
          },
          {
            ...DefaultFactions[1]!,
            access: { accessible: false, owned: false, freeRotation: false, includedInBaseGame: false, purchasable: true },
          },
        ]}
        match={found}
        profile={profile()}
        selectedFaction="tidescale"
        setSelectedFaction={vi.fn()}
        accept={vi.fn()}
        lockFaction={vi.fn()}
        launch={vi.fn()}
      />,
    );

  it.each([
    [
      'accepting',
      match('accepting', { acceptedUserIds: ['bot'] }),
      '',
      ['Match found', '1/2 accepted', '0m 15s to accept'],
      'Accept',
      true,
    ],
    ['accepting, accepted', match('accepting', { acceptedUserIds: ['u-1', 'bot'] }), '', ['2/2 accepted'], 'Accepted', false],
    ['accepting, busy', match('accepting'), 'accept', [], 'Accept', false],
    [
      'faction select',
      match('faction_select', { factionSelections: { bot: 'undead' } }),
      '',
      ['Faction select', '1/2 locked', '1m 15s to lock'],
      'Lock faction',
      true,
    ],
    ['faction select, locked', match('faction_select', { factionSelections: { 'u-1': 'tidescale' } }), '', ['1/2 locked'], 'Locked', false],
    ['launch ready', match('launch_ready', { matchId: 'm-7' }), '', ['Ready to launch', 'Match m-7'], 'Launch ranked', true],
    ['launch ready, no server yet', match('launch_ready'), '', ['Server reservation pending'], 'Launch ranked', true],
    ['launch ready, launching', match('launch_ready'), 'launch', [], 'Launching...', false],
  ])('%s', (_, found, busy, texts, button, enabled) => {
    panel(found, busy);
    for (const text of texts) expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: button })).toHaveProperty('disabled', !enabled);
  });

  it('the faction select offers every faction, refuses inaccessible ones, and is fixed once locked', () => {
    const { unmount } = panel(match('faction_select'));
    const select = screen.getByLabelText('Ranked faction');
    expect(within(select).getByRole('option', { name: 'Tidescale · owned' })).toBeEnabled();
    expect(within(select).getByRole('option', { name: 'Barbarians · locked' })).toBeDisabled();
    expect(select).toBeEnabled();
    unmount();
    panel(match('faction_select', { factionSelections: { 'u-1': 'tidescale' } }));
    expect(screen.getByLabelText('Ranked faction')).toBeDisabled();
  });

  it.each([
    [{ cancelReason: 'A player did not accept' }, 'A player did not accept'],
    [{}, 'Match canceled'],
  ])('any other status shows "Canceled" (%o)', (extra, reason) => {
    panel(match('timed_out', extra));
    expect(screen.getByText('Canceled')).toBeInTheDocument();
    expect(screen.getByText(reason)).toBeInTheDocument();
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
  });

  it('accept and lock post for the match and report', async () => {
    const service = fakeService({
      ...ladderRoutes(),
      'GET /ranked/session': { body: { match: match('accepting') } },
      'POST /ranked/matches/rm-1/accept': { body: match('accepting') },
      'POST /ranked/matches/rm-1/faction': { body: match('faction_select') },
    });
    const { showStatus } = renderRanked();
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Accept' }));
    await settle();
    expect(showStatus).toHaveBeenLastCalledWith('Ranked match accepted');

    service.route('GET /ranked/session', { body: { match: match('faction_select') } });
    await act(() => vi.advanceTimersByTimeAsync(RankedSessionPollMs));
    fireEvent.change(screen.getByLabelText('Ranked faction'), { target: { value: 'dwarves' } });
    fireEvent.click(screen.getByRole('button', { name: 'Lock faction' }));
    await settle();
    expect(service.calls.find((call) => call.path === '/ranked/matches/rm-1/faction')?.body).toEqual({ factionId: 'dwarves' });
    expect(showStatus).toHaveBeenLastCalledWith('Faction locked: Dwarves');
  });

  const token = (userId: string): LaunchToken => ({
    userId,
    matchId: 'm-7',
    token: `tok-${userId}`,
    role: 'host',
    serverEndpoint: '127.0.0.1:7777',
    team: 0,
    factionId: 'tidescale',
    matchFactions: '[]',
    displayName: userId,
  });

  it.each([
    ['its own token from the launch answer', { body: { launchTokens: [token('bot'), token('u-1')] } }, false],
    ['the fetched token when the answer has none for the player', { body: { launchTokens: [token('bot')] } }, true],
  ])('Launch runs the multiplayer launch with %s', async (_, answer, fetched) => {
    const service = fakeService({
      ...ladderRoutes(),
      'GET /ranked/session': { body: { match: match('launch_ready') } },
      'POST /ranked/matches/rm-1/launch': answer,
      'GET /ranked/matches/rm-1/launch': { body: { launchToken: token('u-1') } },
    });
    const { launchMultiplayer, showStatus } = renderRanked();
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Launch ranked' }));
    await settle();
    expect(launchMultiplayer).toHaveBeenCalledWith(token('u-1'));
    expect(service.paths().includes('GET /ranked/matches/rm-1/launch')).toBe(fetched);
    expect(showStatus).not.toHaveBeenCalledWith('Could not launch ranked match');
    expect(screen.getByRole('button', { name: 'Launch ranked' })).toBeEnabled();
  });

  it('polling stops when another view is chosen and nothing is queued', async () => {
    const service = fakeService({ ...ladderRoutes(), 'GET /ranked/session': { body: {} } });
    const { shell } = renderRanked();
    await settle();
    act(() => shell.store.getState().actions.openView('shop'));
    await act(() => vi.advanceTimersByTimeAsync(RankedSessionPollMs * 3));
    expect(sessionCalls(service)).toBe(1);
  });
});
