import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, profileFixture } from '../../test/fakeService';
import { StorageKeys } from '../api/storage';
import { forgetToken, loadTokenFromStorage } from '../api/tokenStore';
import type { RankedMatch, RankedSession } from '../model/ranked';
import { AppShell } from './AppShell';
import { defaultShellDeps } from './deps';
import { isQueueActive, RankedSessionPollMs } from './rankedQueue';

const Now = Date.parse('2026-03-01T12:00:00.000Z');
const at = (ms: number) => new Date(Now + ms).toISOString();
const ticket: RankedSession = { ticket: { queueId: 'ranked_1v1_solo', queuedAt: at(-12000), averageElo: 1042 } };
const found = (status: string, accepted: string[] = []): RankedSession => ({
  match: {
    id: 'rm-1',
    queueId: 'ranked_1v1_solo',
    status,
    teamA: [{ userId: 'u-1', displayName: 'Ann' }],
    teamB: [{ userId: 'u-2', displayName: 'Mira' }],
    acceptedUserIds: accepted,
    factionSelections: {},
    acceptExpiresAt: at(30000),
    factionSelectExpiresAt: at(60000),
  } as RankedMatch,
});

const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const bar = () => screen.queryByRole('region', { name: 'Ranked queue' });

// Signed in (a stored session) on the Command Center, never opening Ranked; the window is in the background.
async function start(session: RankedSession) {
  localStorage.setItem(StorageKeys.session, 'tok-1');
  loadTokenFromStorage();
  const service = fakeService({
    'GET /me/profile': { body: profileFixture() },
    'GET /lobbies': { body: [] },
    'GET /ranked/session': { body: session },
  });
  const requestAttention = vi.fn(async () => undefined);
  const playAlertSound = vi.fn();
  render(<AppShell deps={{ ...defaultShellDeps(), hasFocus: () => false, requestAttention, playAlertSound }} />);
  await settle();
  const polls = () => service.paths().filter((path) => path === 'GET /ranked/session').length;
  return { service, requestAttention, playAlertSound, polls };
}

beforeEach(() => {
  forgetToken();
  vi.useFakeTimers();
  vi.setSystemTime(Now);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the ranked queue on every view', () => {
  it('a match found while on another view shows in the bar with its countdown, calls the player back once, and is accepted there', async () => {
    const { service, requestAttention, playAlertSound, polls } = await start(ticket);
    expect(within(bar()!).getByText('12s', { exact: false })).toHaveTextContent('0m 12s in queue');
    await settle(RankedSessionPollMs);
    expect(within(bar()!).getByText('0m 14s in queue')).toBeInTheDocument();

    service.route('GET /ranked/session', { body: found('accepting') });
    await settle(RankedSessionPollMs);
    const shown = within(bar()!);
    expect(shown.getByText('Match found')).toBeInTheDocument();
    expect(shown.getByText('0/2 accepted')).toBeInTheDocument();
    expect(shown.getByText('0m 25s to accept')).toBeInTheDocument();
    await settle(RankedSessionPollMs);
    expect(requestAttention).toHaveBeenCalledTimes(1);
    expect(requestAttention).toHaveBeenCalledWith({ kind: 'match', title: 'Match found', body: 'Ranked Duel: accept it in the launcher.' });
    expect(playAlertSound).toHaveBeenCalledTimes(1);

    service.route('POST /ranked/matches/rm-1/accept', { body: {} });
    service.route('GET /ranked/session', { body: found('accepting', ['u-1']) });
    fireEvent.click(shown.getByRole('button', { name: 'Accept' }));
    await settle();
    expect(service.paths()).toContain('POST /ranked/matches/rm-1/accept');
    expect(within(bar()!).getByRole('button', { name: 'Accepted' })).toBeDisabled();
    expect(screen.getByRole('status')).toHaveTextContent('Ranked match accepted');

    service.route('GET /ranked/session', { body: found('faction_select', ['u-1', 'u-2']) });
    await settle(RankedSessionPollMs);
    fireEvent.click(within(bar()!).getByRole('button', { name: 'Open Ranked' }));
    await settle();
    expect(screen.getByRole('heading', { level: 1, name: 'Ranked' })).toBeInTheDocument();
    expect(bar()).toBeNull();
    expect(polls()).toBeGreaterThan(4);
  });

  it.each([
    [
      'leaving from the bar',
      async () => {
        fireEvent.click(within(bar()!).getByRole('button', { name: 'Leave queue' }));
      },
    ],
    [
      'signing out',
      async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Log out' }));
      },
    ],
  ])('%s leaves the queue on the service, stops the polling and takes the bar away', async (_, stop) => {
    const { service, polls } = await start(ticket);
    service.route('POST /ranked/queue/leave', { body: {} });
    await settle(RankedSessionPollMs);
    service.route('GET /ranked/session', { body: {} });
    await stop();
    await settle();
    expect(service.paths()).toContain('POST /ranked/queue/leave');
    expect(bar()).toBeNull();
    const before = polls();
    await settle(RankedSessionPollMs * 4);
    expect(polls()).toBe(before);
  });

  it('a player with nothing queued is asked once at sign-in and not polled off the Ranked view', async () => {
    const { polls } = await start({});
    await settle(RankedSessionPollMs * 4);
    expect(polls()).toBe(1);
    expect(bar()).toBeNull();
  });
});

describe('what the shell follows', () => {
  const ready = { match: { ...found('launch_ready').match!, matchId: 'm-9' } };
  it.each([
    ['a ticket', ticket, '', true],
    ['a match waiting for acceptance', found('accepting'), '', true],
    ['a match in faction select', found('faction_select'), '', true],
    ['a match ready to launch, not launched here', ready, '', true],
    ['a match this launcher launched', ready, 'm-9', false],
    ['a canceled match', found('canceled'), '', false],
    ['nothing', {}, '', false],
  ])('%s: %s', (_, session, activeMatchId, active) => {
    expect(isQueueActive(session, activeMatchId)).toBe(active);
  });
});
