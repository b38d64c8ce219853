import { describe, expect, it } from 'vitest';
import { profileFixture } from '../../test/fakeService';
import { readStored, removeStored, StorageKeys, writeStored } from '../api/storage';
import type { MatchRecord, PlayerProfile } from '../model/records';
import { createShellStore } from './store';

const storage = { read: readStored, write: writeStored, remove: removeStored };
const ann = profileFixture() as PlayerProfile;
const match = { id: 'm-1', status: 'completed' } as MatchRecord;
const delta = { currencyEarned: 5, wallet: 105, completedQuests: [] };

// A signed-in store that watched a match to its results.
function afterAMatch() {
  const store = createShellStore(storage);
  store.getState().actions.signedIn({ id: 'u-1', displayName: 'Ann' }, ann);
  store.getState().actions.matchStarted('m-1');
  store.getState().actions.matchCompleted(match, null, delta, 'Match complete: Team 1 wins');
  store.getState().actions.matchStarted('m-2');
  return store;
}

describe('shell intents', () => {
  it('signedIn sets the user, the profile and the status together; a completed match keeps a profile it did not bring', () => {
    const store = afterAMatch();
    expect(store.getState()).toMatchObject({
      signedIn: true,
      userName: 'Ann',
      userId: 'u-1',
      profile: ann,
      lastMatch: match,
      view: 'postgame',
      progressionDelta: delta,
    });
  });

  it.each([
    ['an expired session keeps the watched match and the results', false, 'm-2', match],
    ['a log-out forgets them, in storage too', true, '', null],
  ])('signedOut: %s', (_name, forgetMatch, activeMatchId, lastMatch) => {
    const store = afterAMatch();
    store.getState().actions.signedOut('Logged out', { forgetMatch });
    expect(store.getState()).toMatchObject({
      signedIn: false,
      userName: 'Guest',
      userId: '',
      profile: null,
      status: 'Logged out',
      activeMatchId,
      lastMatch,
    });
    expect(localStorage.getItem(StorageKeys.activeMatchId)).toBe(activeMatchId || null);
  });
});
