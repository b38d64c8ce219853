import { describe, expect, it } from 'vitest';
import { mergeMessages } from './messages';
import type { ChatMessage } from './social';

const message = (id: string, body = `body ${id}`): ChatMessage => ({
  id,
  senderId: 'u-1',
  senderDisplayName: 'Ann',
  body,
  createdAt: '2026-03-01T15:07:00.000Z',
});

// The conversation only re-renders bubbles whose record object changed, so identity is what matters here.
describe('merging a reloaded conversation', () => {
  const current = [message('a'), message('b'), message('c')];

  it('answers the current list itself when the reload is equal record for record', () => {
    const reloaded = current.map((m) => ({ ...m }));
    expect(mergeMessages(current, reloaded)).toBe(current);
  });

  it.each([
    ['one new message at the end', [...current.map((m) => ({ ...m })), message('d')], [true, true, true, false]],
    ['an edited body', [message('a'), message('b', 'edited'), message('c')], [true, false, true]],
    ['the oldest message dropped off the window', [message('b'), message('c')], [true, true]],
    ['a reordered answer', [message('c'), message('a'), message('b')], [true, true, true]],
  ])('reuses unchanged records with %s', (_name, reloaded, reused) => {
    const merged = mergeMessages(current, reloaded);
    expect(merged).not.toBe(current);
    expect(merged).toEqual(reloaded);
    expect(merged.map((m) => current.includes(m))).toEqual(reused);
  });

  it('starts from nothing', () => {
    const first = [message('a')];
    expect(mergeMessages([], first)).toEqual(first);
    expect(mergeMessages(current, [])).toEqual([]);
  });
});
