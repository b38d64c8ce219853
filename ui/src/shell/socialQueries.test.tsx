import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage, ChatThread, Friendship } from '@korva/contracts';
import { fakeService, profileFixture } from '../../test/fakeService';
import { StorageKeys } from '../api/storage';
import { forgetToken, loadTokenFromStorage } from '../api/tokenStore';
import { AppShell, LobbyPollIntervalMs } from './AppShell';
import { createQueryLayer, QueryKeys } from './queries';
import { logOut, runShell } from './session';
import { testShell } from '../../test/testShell';

const tovik: Friendship = {
  id: 'f1',
  status: 'pending',
  direction: 'incoming',
  user: { id: 'u-3', displayName: 'Tovik', authProviders: [], status: 'online' },
};
const at = (minute: number) => `2026-03-01T12:${String(minute).padStart(2, '0')}:00.000Z`;
const gg: ChatMessage = { id: 'd1', senderId: 'u-2', senderDisplayName: 'Mira', body: 'gg', createdAt: at(59) };
const global: ChatThread = { id: 'g', type: 'global', title: 'Global', lastMessage: null };
const dm: ChatThread = {
  id: 'dm',
  type: 'dm',
  title: 'Mira',
  memberIds: ['u-1', 'u-2'],
  lastMessage: { senderDisplayName: 'Mira', body: 'gg' },
};

const poll = () => act(() => vi.advanceTimersByTimeAsync(LobbyPollIntervalMs));
const nav = (name: string) =>
  within(screen.getByRole('navigation', { name: 'Main' })).getByRole('button', { name: new RegExp(`^${name}`) });

// The launcher as the player sees it, signed in, with the service's answers changing under it.
async function signedInLauncher(routes: Parameters<typeof fakeService>[0]) {
  localStorage.setItem(StorageKeys.session, 'tok-1');
  loadTokenFromStorage();
  const service = fakeService({ 'GET /me/profile': { body: profileFixture() }, 'GET /lobbies': { body: [] }, ...routes });
  render(<AppShell />);
  await act(() => vi.advanceTimersByTimeAsync(0));
  return service;
}

describe('one entry behind the sidebar and the open screen', () => {
  beforeEach(() => {
    forgetToken();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    vi.setSystemTime(new Date('2026-03-01T12:00:00.000Z'));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('a friend request arriving while Friends is open shows on the badge and in the list at once, and leaves both together', async () => {
    const service = await signedInLauncher({ 'GET /friends': { body: [] }, 'GET /chat/threads?limit=30': { body: [] } });
    await userEvent.setup({ advanceTimers: vi.advanceTimersByTime }).click(nav('Friends'));
    await screen.findByRole('list', { name: 'Accepted friends' });
    expect(screen.queryByRole('list', { name: 'Incoming requests' })).toBeNull();

    service.route('GET /friends', { body: [tovik] });
    await poll();
    expect(nav('Friends')).toHaveAccessibleName('Friends 1 friend request');
    expect(within(screen.getByRole('list', { name: 'Incoming requests' })).getByText('Tovik')).toBeInTheDocument();

    service.route('DELETE /friends/f1', () => {
      service.route('GET /friends', { body: [] });
      return { body: {} };
    });
    await userEvent.setup({ advanceTimers: vi.advanceTimersByTime }).click(screen.getByRole('button', { name: 'Decline' }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(nav('Friends')).toHaveAccessibleName('Friends');
    expect(screen.queryByRole('list', { name: 'Incoming requests' })).toBeNull();
  });

  it('a direct message arriving while Chat is open lists its thread with the count the sidebar shows', async () => {
    const service = await signedInLauncher({
      'GET /friends': { body: [] },
      'GET /chat/threads?limit=30': { body: [global] },
      'GET /chat/threads/g/messages': { body: [] },
    });
    await userEvent.setup({ advanceTimers: vi.advanceTimersByTime }).click(nav('Chat'));
    const threads = await screen.findByRole('region', { name: 'Chat threads' });
    await within(threads).findByRole('button', { name: /^Global/ });
    expect(within(threads).queryByRole('button', { name: /^Mira/ })).toBeNull();

    service.route('GET /chat/threads?limit=30', { body: [global, dm] });
    service.route('GET /chat/threads/dm/messages', { body: [gg] });
    await poll();
    expect(within(threads).getByRole('button', { name: /^Mira.* 1 unread$/ })).toBeInTheDocument();
    expect(nav('Chat')).toHaveAccessibleName('Chat 1 unread message');
  });
});

describe('the query layer', () => {
  const later = <T,>() => {
    let answer: (value: T) => void = () => undefined;
    let refuse: (failure: unknown) => void = () => undefined;
    const promise = new Promise<T>((done, fail) => ((answer = done), (refuse = fail)));
    return { promise, answer, refuse };
  };

  it('keeps the newest answer for a key, drops one asked earlier that comes later, and keeps a failed entry its value', async () => {
    const layer = createQueryLayer();
    const older = later<string[]>();
    const newer = later<string[]>();
    const first = layer.load('k', () => older.promise);
    const second = layer.load('k', () => newer.promise);
    newer.answer(['new']);
    await second;
    older.answer(['old']);
    await first;
    expect(layer.read('k')).toMatchObject({ data: ['new'], loading: false, failed: false });

    await expect(layer.load('k', () => Promise.reject(new Error('down')))).rejects.toThrow('down');
    expect(layer.read('k')).toMatchObject({ data: ['new'], failed: true });
  });

  it('drops answers asked before a sign-out, and keeps the same value for an equal answer', async () => {
    const layer = createQueryLayer();
    const pending = later<string[]>();
    const asked = layer.load('k', () => pending.promise);
    layer.clear();
    pending.answer(['from the old session']);
    await asked;
    expect(layer.read('k').data).toBeUndefined();

    await layer.load('k', async () => ['a']);
    const kept = layer.read('k').data;
    await layer.load('k', async () => ['a']);
    expect(layer.read('k').data).toBe(kept);
  });

  it('a log-out empties the entries the sidebar reads, and a friend list still on its way for the old session stays out', async () => {
    const pending = later<Friendship[]>();
    const shell = testShell({ service: { listFriends: () => pending.promise, listChatThreads: async () => [] } });
    shell.store.getState().actions.signedIn({ id: 'u-1', displayName: 'Ann' }, profileFixture());
    const stop = runShell(shell);
    await act(() => Promise.resolve());
    expect(shell.queries.read(QueryKeys.chatThreads).data).toEqual([]);

    logOut(shell);
    pending.answer([tovik]);
    await act(() => pending.promise);
    expect(shell.queries.read(QueryKeys.chatThreads).data).toBeUndefined();
    expect(shell.queries.read(QueryKeys.friends).data).toBeUndefined();
    stop();
  });
});
