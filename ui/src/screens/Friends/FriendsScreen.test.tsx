import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '../../../test/fakeService';
import { renderView } from '../../../test/renderView';
import type { Friendship, UserSummary } from '../../model/social';

const person = (id: string, displayName: string, extra: Partial<UserSummary> = {}): UserSummary => ({
  id,
  displayName,
  authProviders: ['email'],
  ...extra,
});
const friendship = (id: string, user: UserSummary, status: string, direction: string): Friendship => ({ id, status, direction, user });

const bo = person('u-bo', 'Bo', { status: 'in_match', authProviders: [] });
const cy = person('u-cy', 'Cy', { status: 'online', authProviders: ['email', 'steam'] });
const di = person('u-di', 'Di');
const ed = person('u-ed', 'Ed');

const renderFriends = (userId = 'u-me') => renderView('friends', { userId });

const search = () => screen.getByLabelText('Search by name or email');
const searches = (service: ReturnType<typeof fakeService>) => service.paths().filter((p) => p.startsWith('GET /users/search'));
// Lets the fake service's answers (promises only) reach the screen while timers are fake.
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('friend list', () => {
  it('loads on open, groups friends and requests, and shows presence and sign-in methods', async () => {
    fakeService({
      'GET /friends': {
        body: [
          friendship('f1', bo, 'accepted', 'outgoing'),
          friendship('f2', di, 'pending', 'incoming'),
          friendship('f3', cy, 'accepted', 'incoming'),
          friendship('f4', ed, 'pending', 'outgoing'),
        ],
      },
    });
    renderFriends();
    const friends = await screen.findByRole('list', { name: 'Accepted friends' });
    await waitFor(() => expect(within(friends).getAllByRole('listitem')).toHaveLength(2));
    const [boRow, cyRow] = within(friends).getAllByRole('listitem');
    expect(boRow).toHaveTextContent('Korva account');
    expect(within(boRow!).getByText('IN MATCH')).toHaveClass('friend-tag', 'active');
    expect(cyRow).toHaveTextContent('email + steam');
    expect(within(cyRow!).getByText('ONLINE')).not.toHaveClass('active');

    expect(within(screen.getByRole('list', { name: 'Incoming requests' })).getByRole('button', { name: 'Accept' })).toHaveClass('primary');
    expect(within(screen.getByRole('list', { name: 'Outgoing requests' })).getByText('Ed')).toBeInTheDocument();
    expect(screen.queryByText('The camp has room.')).not.toBeInTheDocument();
  });

  it('with only pending requests shows both the campfire and the Requests panel', async () => {
    fakeService({ 'GET /friends': { body: [friendship('f2', di, 'pending', 'incoming')] } });
    renderFriends();
    await screen.findByRole('region', { name: 'Requests' });
    expect(screen.getByRole('img', { name: /eating together around a friendly campfire/ })).toBeInTheDocument();
    expect(screen.getByText('Invite a friend and the whole war table gets warmer.')).toBeInTheDocument();
    expect(screen.getByText('No accepted friends yet.')).toBeInTheDocument();
    expect(screen.queryByText('Outgoing')).not.toBeInTheDocument();
  });

  it('Refresh reloads; a failed load reports and keeps the previous list', async () => {
    const service = fakeService({ 'GET /friends': { body: [friendship('f1', bo, 'accepted', 'outgoing')] } });
    const { showStatus } = renderFriends();
    await screen.findByText('Bo');
    service.route('GET /friends', { status: 503, body: { error: 'Friends are resting' } });
    await userEvent.setup().click(screen.getByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(showStatus).toHaveBeenCalledWith('Friends are resting', 'failure'));
    expect(screen.getByText('Bo')).toBeInTheDocument();
    expect(service.paths()).toEqual(['GET /friends', 'GET /friends']);
  });
});

describe('search', () => {
  it('sends nothing under 2 characters and trims the query it sends', async () => {
    vi.useFakeTimers();
    const service = fakeService({ 'GET /friends': { body: [] }, 'GET /users/search?q=bo': { body: [bo] } });
    renderFriends();
    fireEvent.change(search(), { target: { value: ' b ' } });
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(searches(service)).toEqual([]);
    expect(screen.getByText('Type at least 2 characters to search.')).toBeInTheDocument();

    fireEvent.change(search(), { target: { value: '  bo  ' } });
    await act(() => vi.advanceTimersByTimeAsync(249));
    expect(searches(service)).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    await settle();
    expect(searches(service)).toEqual(['GET /users/search?q=bo']);
    expect(within(screen.getByRole('list', { name: 'Search results' })).getByText('Bo')).toBeInTheDocument();
  });

  it('sends one search for the final text when typing fast, and keeps old results meanwhile', async () => {
    vi.useFakeTimers();
    const service = fakeService({
      'GET /friends': { body: [] },
      'GET /users/search?q=mi': { body: [person('u-mi', 'Mi')] },
      'GET /users/search?q=mira': { body: [person('u-mira', 'Mira')] },
    });
    renderFriends();
    fireEvent.change(search(), { target: { value: 'mi' } });
    await act(() => vi.advanceTimersByTimeAsync(250));
    await settle();
    for (const text of ['mir', 'mira']) {
      fireEvent.change(search(), { target: { value: text } });
      await act(() => vi.advanceTimersByTimeAsync(200));
      expect(screen.getByText('Mi')).toBeInTheDocument();
    }
    await act(() => vi.advanceTimersByTimeAsync(50));
    await settle();
    expect(searches(service)).toEqual(['GET /users/search?q=mi', 'GET /users/search?q=mira']);
    expect(screen.getByText('Mira')).toBeInTheDocument();
    expect(screen.queryByText('Mi')).not.toBeInTheDocument();
  });

  it('drops an answer that arrives after the query changed', async () => {
    vi.useFakeTimers();
    let answerOld: () => void = () => undefined;
    fakeService({
      'GET /friends': { body: [] },
      'GET /users/search?q=old': () => new Promise((done) => (answerOld = () => done({ body: [person('u-old', 'Oldie')] }))),
      'GET /users/search?q=new': { body: [person('u-new', 'Newbie')] },
    });
    renderFriends();
    fireEvent.change(search(), { target: { value: 'old' } });
    await act(() => vi.advanceTimersByTimeAsync(250));
    fireEvent.change(search(), { target: { value: 'new' } });
    await act(() => vi.advanceTimersByTimeAsync(250));
    await settle();
    answerOld();
    await settle();
    expect(screen.getByText('Newbie')).toBeInTheDocument();
    expect(screen.queryByText('Oldie')).not.toBeInTheDocument();
  });

  it('leaves the player out of the results and tags players with a friendship', async () => {
    fakeService({
      'GET /friends': { body: [friendship('f2', di, 'pending', 'incoming'), friendship('f1', bo, 'accepted', 'outgoing')] },
      'GET /users/search?q=an': { body: [person('u-me', 'Me myself'), di, bo, ed] },
    });
    renderFriends('u-me');
    await screen.findByRole('list', { name: 'Incoming requests' });
    fireEvent.change(search(), { target: { value: 'an' } });
    const results = await screen.findByRole('list', { name: 'Search results' });
    await within(results).findByText('Ed');
    const rows = within(results).getAllByRole('listitem');
    expect(rows.map((row) => row.querySelector('strong')?.textContent)).toEqual(['Di', 'Bo', 'Ed']);
    expect(within(rows[0]!).getByText('incoming')).not.toHaveClass('active');
    expect(within(rows[0]!).queryByRole('button')).toBeNull();
    expect(within(rows[1]!).getByText('friend')).toHaveClass('active');
    expect(within(rows[2]!).getByRole('button', { name: 'Add' })).toBeInTheDocument();
  });

  it('shows "No players found." for an empty answer and reports a failed search', async () => {
    const service = fakeService({ 'GET /friends': { body: [] }, 'GET /users/search?q=zz': { body: [] } });
    const { showStatus } = renderFriends();
    fireEvent.change(search(), { target: { value: 'zz' } });
    expect(await screen.findByText('No players found.')).toBeInTheDocument();
    service.route('GET /users/search?q=zzz', { status: 500, body: { error: 'Search is down' } });
    fireEvent.change(search(), { target: { value: 'zzz' } });
    await waitFor(() => expect(showStatus).toHaveBeenCalledWith('Search is down', 'failure'));
  });
});

describe('friend actions', () => {
  const list = [
    friendship('f1', bo, 'accepted', 'outgoing'),
    friendship('f2', di, 'pending', 'incoming'),
    friendship('f4', ed, 'pending', 'outgoing'),
  ];

  it.each([
    ['Add', 'Search results', 'Cy', 'POST /friends', { addresseeId: 'u-cy' }, 'Friend request sent to Cy'],
    ['Accept', 'Incoming requests', 'Di', 'PATCH /friends/f2', { status: 'accepted' }, 'Accepted Di'],
    ['Decline', 'Incoming requests', 'Di', 'DELETE /friends/f2', undefined, 'Declined Di'],
    ['Cancel', 'Outgoing requests', 'Ed', 'DELETE /friends/f4', undefined, 'Canceled request to Ed'],
    ['Remove', 'Accepted friends', 'Bo', 'DELETE /friends/f1', undefined, 'Removed Bo'],
  ])('%s calls the service, reloads the list, then says so', async (label, listName, _who, call, body, success) => {
    let finish: () => void = () => undefined;
    const [method, path] = call.split(' ') as [string, string];
    const service = fakeService({
      'GET /friends': { body: list },
      'GET /users/search?q=cy': { body: [cy] },
      [call]: () => new Promise((done) => (finish = () => done({ body: {} }))),
    });
    const { showStatus } = renderFriends();
    await screen.findByText('Bo');
    if (label === 'Add') fireEvent.change(search(), { target: { value: 'cy' } });
    const rows = await screen.findByRole('list', { name: listName });
    const button = await within(rows).findByRole('button', { name: label });
    await userEvent.setup().click(button);

    // The whole row is busy until the action and its reload have ended.
    for (const other of within(button.closest('li')!).getAllByRole('button')) expect(other).toBeDisabled();
    finish();
    await waitFor(() => expect(showStatus).toHaveBeenCalledWith(success));
    const sent = service.calls.find((c) => c.method === method && c.path === path)!;
    expect(sent.body).toEqual(body);
    expect(service.paths().at(-1)).toBe('GET /friends');
    expect(button).toBeEnabled();
  });

  it('shows the failure of the reload instead of the success text', async () => {
    const service = fakeService({ 'GET /friends': { body: list }, 'DELETE /friends/f1': { body: {} } });
    const { showStatus } = renderFriends();
    await screen.findByText('Bo');
    // The rejection is not an error object, so the fixed text stands in.
    vi.stubGlobal('fetch', (url: string, init?: RequestInit) =>
      init?.method === 'DELETE' ? service.fetch(url, init) : Promise.reject('offline'),
    );
    await userEvent.setup().click(screen.getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(showStatus).toHaveBeenCalledWith('Friend action failed', 'failure'));
    expect(showStatus).not.toHaveBeenCalledWith('Removed Bo');
    expect(screen.getByRole('button', { name: 'Remove' })).toBeEnabled();
  });
});
