import { act, fireEvent, render, screen } from '@testing-library/react';
import { useStore } from 'zustand';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readStored, removeStored, writeStored } from '../api/storage';
import { NoticeLifetimeMs } from '../model/notice';
import { NoticeRegion } from './NoticeRegion';
import { createShellStore } from './store';

const storage = { read: readStored, write: writeStored, remove: removeStored };

function showNotices() {
  const store = createShellStore(storage);
  function Shown() {
    const notice = useStore(store, (state) => state.notice);
    return <NoticeRegion notice={notice} dismiss={store.getState().actions.noticeDismissed} />;
  }
  render(<Shown />);
  return store.getState().actions;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the notice region', () => {
  it('shows an outcome politely and a failure assertively, with the status line text; the newer replaces the older', () => {
    const actions = showNotices();
    act(() => actions.showStatus('Queued for Ranked Duel'));
    expect(screen.getByRole('status')).toHaveTextContent('Queued for Ranked Duel');
    expect(screen.getByRole('alert')).toBeEmptyDOMElement();
    act(() => actions.showStatus('Cash purchases are not enabled yet', 'failure'));
    expect(screen.getByRole('alert')).toHaveTextContent('Cash purchases are not enabled yet');
    expect(screen.getByRole('status')).toBeEmptyDOMElement();
  });

  it.each([
    ['dismissed', () => undefined, () => fireEvent.click(screen.getByRole('button', { name: 'Dismiss notice' }))],
    ['timed out', () => undefined, () => vi.advanceTimersByTime(NoticeLifetimeMs.failure)],
    ['navigated away', (actions: ReturnType<typeof showNotices>) => actions.openView('shop'), () => undefined],
  ])('is gone once %s', (_, before, after) => {
    const actions = showNotices();
    act(() => actions.showStatus('You have not unlocked this faction', 'failure'));
    act(() => {
      before(actions);
      after();
    });
    expect(screen.getByRole('alert')).toBeEmptyDOMElement();
    expect(screen.queryByRole('button', { name: 'Dismiss notice' })).toBeNull();
  });

  it('a newer notice gets its own time: the older timer does not take it away', () => {
    const actions = showNotices();
    act(() => actions.showStatus('Checking Korva game files...'));
    act(() => vi.advanceTimersByTime(NoticeLifetimeMs.info - 100));
    act(() => actions.showStatus('Launching game 1.2.3 from Korva.exe'));
    act(() => vi.advanceTimersByTime(200));
    expect(screen.getByRole('status')).toHaveTextContent('Launching game 1.2.3');
    act(() => vi.advanceTimersByTime(NoticeLifetimeMs.info));
    expect(screen.getByRole('status')).toBeEmptyDOMElement();
  });
});
