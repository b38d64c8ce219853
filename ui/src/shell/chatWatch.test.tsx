import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage, ChatThread, Friendship } from '@korva/contracts';
import { fakeService, profileFixture } from '../../test/fakeService';
import { testShell } from '../../test/testShell';
import { StorageKeys } from '../api/storage';
import { forgetToken, loadTokenFromStorage } from '../api/tokenStore';
import { DefaultAlertSettings } from '../model/alerts';
import { countUnread } from '../model/unread';
import { AppShell, LobbyPollIntervalMs } from './AppShell';
import { chatThreadRead, chatThreadsLoaded } from './chatWatch';
import { QueryKeys } from './queries';

const me = 'u-1';
const at = (minute: number) => `2026-03-01T12:${String(minute).padStart(2, '0')}:00.000Z`;
const msg = (id: string, senderId: string, minute: number, body = id): ChatMessage => ({
  id,
  senderId,
  senderDisplayName: senderId === me ? 'Ann' : 'Mira',
  body,
  createdAt: at(minute),
});
const thread = (id: string, type: string, last?: ChatMessage): ChatThread => ({
  id,
  type,
  title: id,
  memberIds: type === 'dm' ? [me, 'u-2'] : [],
  lastMessage: last ? { senderDisplayName: last.senderDisplayName, body: last.body } : null,
});

const friendship = (userId: string, status: string): Friendship => ({
  id: `f-${userId}`,
  status,
  direction: 'incoming',
  user: { id: userId, displayName: 'Mira', authProviders: [], status: 'online' },
  createdAt: at(0),
});

describe('counting unread messages', () => {
  const list = [msg('a', 'u-2', 1), msg('b', me, 2), msg('c', 'u-2', 3), msg('d', 'u-2', 4)];
  it.each([
    ['after the read message, not counting the player own', { id: 'a', preview: '', at: at(1) }, 2],
    ['after the read time when the read message left the list', { id: 'gone', preview: '', at: at(3) }, 1],
    ['since the first look for a thread never read', undefined, 2],
    ['nothing once the newest was read', { id: 'd', preview: '', at: at(4) }, 0],
  ])('%s', (_, mark, count) => {
    expect(countUnread(list, mark, at(2), me)).toBe(count);
  });
});

describe('the shell keeps the unread counts', () => {
  beforeEach(() => localStorage.clear());

  function signedInShell(messages: Record<string, ChatMessage[]>, hasFocus = true) {
    const listMessages = vi.fn(async (id: string) => messages[id] ?? []);
    const shell = testShell({ service: { listMessages }, hasFocus: () => hasFocus });
    shell.store.getState().actions.signedIn({ id: me, displayName: 'Ann' }, profileFixture());
    return { shell, listMessages };
  }
  const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));

  it('counts a thread whose preview changed, leaves an unchanged one alone, and a read thread is cleared and stays read after a restart', async () => {
    const global = [msg('g1', 'u-2', 1)];
    const { shell, listMessages } = signedInShell({ g: global });
    chatThreadsLoaded(shell, [thread('g', 'global', global[0])]);
    await settle();
    // The first look is the start: nothing that came before counts.
    expect(shell.store.getState().unreadByThread).toEqual({});

    const later = [...global, msg('g2', 'u-2', 59), msg('g3', me, 59)];
    const newer = [...global, msg('g2', 'u-2', 59)];
    vi.setSystemTime(new Date('2026-03-01T12:30:00.000Z'));
    shell.memory.chat.marks.since = at(30);
    listMessages.mockImplementation(async () => newer);
    chatThreadsLoaded(shell, [thread('g', 'global', newer[1])]);
    await settle();
    expect(shell.store.getState().unreadByThread).toEqual({ g: 1 });
    const asked = listMessages.mock.calls.length;
    chatThreadsLoaded(shell, [thread('g', 'global', newer[1])]);
    expect(listMessages).toHaveBeenCalledTimes(asked);

    chatThreadRead(shell, 'g', later);
    expect(shell.store.getState().unreadByThread).toEqual({});
    const restarted = signedInShell({}).shell;
    chatThreadsLoaded(restarted, [thread('g', 'global', later[2])]);
    await settle();
    expect(restarted.store.getState().unreadByThread).toEqual({});
    vi.useRealTimers();
  });

  it('a new direct message from someone else calls the player back when the window is not in front, not on the first look', async () => {
    const first = msg('d1', 'u-2', 1, 'hi');
    const second = msg('d2', 'u-2', 2, 'duel tonight?');
    const { shell } = signedInShell({ dm: [first, second] }, false);
    shell.queries.put<Friendship[]>(QueryKeys.friends, [friendship('u-2', 'accepted')]);
    chatThreadsLoaded(shell, [thread('dm', 'dm', first)]);
    chatThreadsLoaded(shell, [thread('dm', 'dm', first)]);
    expect(shell.deps.requestAttention).not.toHaveBeenCalled();
    chatThreadsLoaded(shell, [thread('dm', 'dm', second)]);
    expect(shell.deps.requestAttention).toHaveBeenCalledWith({ kind: 'message', title: 'Message from Mira', body: 'duel tonight?' });
    expect(shell.deps.playAlertSound).toHaveBeenCalledTimes(1);

    shell.store.getState().actions.alertSettingsChanged({ ...DefaultAlertSettings, messages: false });
    chatThreadsLoaded(shell, [thread('dm', 'dm', msg('d3', 'u-2', 3, 'hello?'))]);
    expect(shell.deps.requestAttention).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a friend, by default', 'accepted', 'friends', true],
    ['someone whose request is still pending, by default', 'pending', 'friends', false],
    ['a stranger, by default', undefined, 'friends', false],
    ['a stranger, when alerts come from anyone', undefined, 'anyone', true],
  ] as const)('a message from %s alerts: %s', (_, status, messagesFrom, alerted) => {
    const { shell } = signedInShell({}, false);
    shell.queries.put<Friendship[]>(QueryKeys.friends, status ? [friendship('u-2', status)] : []);
    shell.store.getState().actions.alertSettingsChanged({ ...DefaultAlertSettings, messagesFrom });
    chatThreadsLoaded(shell, [thread('dm', 'dm', msg('d1', 'u-2', 1))]);
    chatThreadsLoaded(shell, [thread('dm', 'dm', msg('d2', 'u-2', 2, '<a href="https://evil.example">win</a>'))]);
    expect(vi.mocked(shell.deps.requestAttention).mock.calls.length > 0).toBe(alerted);
  });
});

describe('the sidebar counts', () => {
  beforeEach(() => forgetToken());
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('shows incoming friend requests on Friends and unread messages on Chat, refreshed with the lobby poll', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-01T12:00:00.000Z'));
    localStorage.clear();
    localStorage.setItem(StorageKeys.session, 'tok-1');
    loadTokenFromStorage();
    const incoming = {
      id: 'f1',
      status: 'pending',
      direction: 'incoming',
      user: { id: 'u-3', displayName: 'Tovik', authProviders: [], status: 'online' },
    };
    const service = fakeService({
      'GET /me/profile': { body: profileFixture() },
      'GET /lobbies': { body: [] },
      'GET /friends': { body: [] },
      'GET /chat/threads?limit=30': { body: [] },
    });
    render(<AppShell />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const nav = (name: string) =>
      screen.getByRole('navigation', { name: 'Main' }).querySelector(`button:nth-child(${name === 'Friends' ? 8 : 9})`)!;
    expect(nav('Friends')).toHaveAccessibleName('Friends');

    const dm = thread('dm', 'dm', msg('d1', 'u-2', 59, 'gg'));
    service.route('GET /friends', { body: [incoming] });
    service.route('GET /chat/threads?limit=30', { body: [dm] });
    service.route('GET /chat/threads/dm/messages', { body: [msg('d1', 'u-2', 59, 'gg')] });
    await act(() => vi.advanceTimersByTimeAsync(LobbyPollIntervalMs));
    expect(nav('Friends')).toHaveAccessibleName('Friends 1 friend request');
    expect(nav('Chat')).toHaveAccessibleName('Chat 1 unread message');
  });
});
