import { describe, expect, it } from 'vitest';
import type { Lobby } from './records';
import type { ChatThread, Friendship } from './social';
import { groupFriendships, messageTime, signInMethods, threadPreview, threadSubtitle, threadTitle } from './social';

const friendship = (id: string, userId: string, name: string, status: string, direction?: string): Friendship => ({
  id,
  status,
  ...(direction ? { direction } : {}),
  user: { id: userId, displayName: name, authProviders: [] },
});

const lobby = (id: string, size: number, members: number): Lobby => ({
  id,
  name: id,
  size,
  privacy: 'public',
  mapId: 'forest-basin',
  status: 'forming',
  createdAt: '2026-01-01T00:00:00.000Z',
  members: Array.from({ length: members }, (_, i) => ({
    userId: `m${i}`,
    displayName: `M${i}`,
    team: null,
    slot: null,
    factionId: null,
    ready: false,
    isHost: i === 0,
  })),
});

describe('friendship groups', () => {
  it('sorts into friends, incoming and outgoing in the order received and drops odd pairs', () => {
    const groups = groupFriendships([
      friendship('f1', 'a', 'A', 'pending', 'outgoing'),
      friendship('f2', 'b', 'B', 'accepted', 'incoming'),
      friendship('f3', 'c', 'C', 'pending', 'incoming'),
      friendship('f4', 'd', 'D', 'blocked', 'incoming'),
      friendship('f5', 'e', 'E', 'pending'),
      friendship('f6', 'f', 'F', 'accepted'),
    ]);
    expect(groups.friends.map((f) => f.id)).toEqual(['f2', 'f6']);
    expect(groups.incoming.map((f) => f.id)).toEqual(['f3']);
    expect(groups.outgoing.map((f) => f.id)).toEqual(['f1']);
  });

  it.each([
    [[], 'Korva account'],
    [['email'], 'email'],
    [['email', 'steam'], 'email + steam'],
  ])('sign-in methods %j read %s', (providers, text) => {
    expect(signInMethods({ authProviders: providers })).toBe(text);
  });
});

describe('thread titles and subtitles', () => {
  const dm: ChatThread = { id: 't-dm', type: 'dm', title: 'Service Title', memberIds: ['me', 'bo'] };

  it.each([
    ['a non-friend', [friendship('x', 'someone-else', 'Cy', 'accepted')], 'Service Title'],
    ['a pending friendship', [friendship('x', 'bo', 'Bo', 'pending', 'outgoing')], 'Bo'],
    ['an accepted friend', [friendship('x', 'bo', 'Bo', 'accepted')], 'Bo'],
    ['a friendship with the player themself only', [friendship('x', 'me', 'Me', 'accepted')], 'Service Title'],
  ])('dm with %s', (_name, friendships, title) => {
    expect(threadTitle(dm, 'me', friendships)).toBe(title);
  });

  it('global and lobby threads keep the service title even when a friend is a member', () => {
    const global: ChatThread = { id: 'g', type: 'global', title: 'Global', memberIds: ['bo'] };
    expect(threadTitle(global, 'me', [friendship('x', 'bo', 'Bo', 'accepted')])).toBe('Global');
  });

  const lobbies = [lobby('l1', 3, 3)];
  it.each([
    [{ id: 'g', type: 'global', title: 'Global' }, 'Everyone online'],
    [{ id: 'l', type: 'lobby', title: 'Lobby', lobbyId: 'l1' }, '3/6 players'],
    [{ id: 'l', type: 'lobby', title: 'Lobby', lobbyId: 'gone' }, 'Lobby thread'],
    [{ id: 'd', type: 'dm', title: 'Bo' }, 'Direct message'],
    [{ id: 'o', type: 'guild', title: 'Guild' }, 'Direct message'],
  ] as Array<[ChatThread, string]>)('subtitle of %j is %s', (thread, subtitle) => {
    expect(threadSubtitle(thread, lobbies)).toBe(subtitle);
  });

  it('previews the last message, else the subtitle', () => {
    expect(threadPreview({ id: 'g', type: 'global', title: 'G', lastMessage: { senderDisplayName: 'Bo', body: 'hi' } }, [])).toBe('Bo: hi');
    expect(threadPreview({ id: 'g', type: 'global', title: 'G', lastMessage: null }, [])).toBe('Everyone online');
  });
});

describe('message time', () => {
  it('reads as a local time of day in the given locale', () => {
    const at = new Date(2026, 0, 5, 15, 7).toISOString();
    expect(messageTime(at, 'en-US')).toBe('3:07 PM');
    expect(messageTime(at, 'de-DE')).toBe('15:07');
  });

  it('is empty for an unreadable instant', () => {
    expect(messageTime('not a time', 'en-US')).toBe('');
  });
});
