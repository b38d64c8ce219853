import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '../../../test/fakeService';
import { renderView } from '../../../test/renderView';
import type { Lobby } from '../../model/records';
import type { ChatMessage, ChatThread, Friendship } from '../../model/social';
import { QueryKeys } from '../../shell/queries';
import { ComposerLimit } from './ChatScreen';

const me = 'u-me';
const friendship = (id: string, userId: string, name: string, status: string, direction = 'outgoing', presence = 'online'): Friendship => ({
  id,
  status,
  direction,
  user: { id: userId, displayName: name, authProviders: ['email'], status: presence },
});
const message = (id: string, senderId: string, senderDisplayName: string, body: string): ChatMessage => ({
  id,
  senderId,
  senderDisplayName,
  body,
  createdAt: '2026-03-01T15:07:00.000Z',
});

const global: ChatThread = { id: 'g', type: 'global', title: 'Global', lastMessage: { senderDisplayName: 'Bo', body: 'gg all' } };
const lobbyThread: ChatThread = { id: 'l', type: 'lobby', title: 'Evening scrims', lobbyId: 'lobby-1' };
const goneLobby: ChatThread = { id: 'l2', type: 'lobby', title: 'Old lobby', lobbyId: 'lobby-gone' };
const dmPending: ChatThread = { id: 'd1', type: 'dm', title: 'Service Cy', memberIds: [me, 'u-cy'] };
const dmStranger: ChatThread = { id: 'd2', type: 'dm', title: 'Service Zed', memberIds: [me, 'u-zed'] };

const friendships = [
  friendship('f1', 'u-bo', 'Bo', 'accepted', 'outgoing', 'in_match'),
  friendship('f2', 'u-cy', 'Cy', 'pending', 'incoming'),
];

const lobby: Lobby = {
  id: 'lobby-1',
  name: 'Evening scrims',
  size: 3,
  privacy: 'public',
  mapId: 'forest-basin',
  status: 'forming',
  createdAt: '2026-01-01T00:00:00.000Z',
  members: ['a', 'b', 'c'].map((userId, i) => ({
    userId,
    displayName: userId,
    team: null,
    slot: null,
    factionId: null,
    ready: false,
    isHost: i === 0,
  })),
};

const globalMessages = [message('m1', 'u-bo', 'Bo', 'gg all'), message('m2', me, 'Me', 'line one\nline two')];

function renderChat(routes: Parameters<typeof fakeService>[0], lobbies: Lobby[] = [lobby]) {
  const service = fakeService({ 'GET /friends': { body: friendships }, ...routes });
  return { service, ...renderView('chat', { userId: me, lobbies }) };
}

const threadList = () => screen.getByRole('region', { name: 'Chat threads' });
const conversation = () => screen.getByRole('region', { name: 'Conversation' });
const composer = () => screen.getByRole('textbox', { name: 'Message' });
const sendButton = () => screen.getByRole('button', { name: 'Send' });
const bubbles = () => within(screen.getByRole('list', { name: 'Messages' })).getAllByRole('listitem');
const threadButton = (title: string) => within(threadList()).getByRole('button', { name: new RegExp(`^${title}`) });

// A route whose answer waits until the test releases it.
function held<T>(body: T) {
  let release: () => void = () => undefined;
  const route = () => new Promise<{ body: T }>((done) => (release = () => done({ body })));
  return { route, release: () => act(async () => release()) };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('opening', () => {
  it('loads threads and friends together, selects the first thread and shows its messages', async () => {
    const { service } = renderChat({
      'GET /chat/threads?limit=30': { body: [global, lobbyThread, goneLobby, dmPending, dmStranger] },
      'GET /chat/threads/g/messages': { body: globalMessages },
    });
    await waitFor(() => expect(bubbles()).toHaveLength(2));
    expect(service.paths().slice(0, 2).sort()).toEqual(['GET /chat/threads?limit=30', 'GET /friends']);

    const titles = [...threadList().querySelectorAll('button[aria-pressed]')].map((button) => [
      button.getAttribute('aria-pressed'),
      button.querySelector('strong')?.textContent,
      button.querySelector('.chat-preview')?.textContent,
    ]);
    expect(titles).toEqual([
      ['true', 'Global', 'Bo: gg all'],
      ['false', 'Evening scrims', '3/6 players'],
      ['false', 'Old lobby', 'Lobby thread'],
      // A pending friendship names the partner; a stranger keeps the service's title.
      ['false', 'Cy', 'Direct message'],
      ['false', 'Service Zed', 'Direct message'],
    ]);

    expect(within(conversation()).getByRole('heading', { name: 'Global' })).toBeInTheDocument();
    expect(within(conversation()).getByText('global')).toHaveClass('caption');
    const [theirs, mine] = bubbles();
    expect(theirs).not.toHaveClass('own');
    expect(mine).toHaveClass('own');
    expect(within(mine!).getByText(/line one/).textContent).toBe('line one\nline two');
    expect(within(mine!).getByText((_, element) => element?.tagName === 'TIME')).toHaveAttribute('dateTime', globalMessages[1]!.createdAt);
    expect(composer()).toHaveAttribute('placeholder', 'Message Global');

    // Only accepted friends can be messaged, with their presence readable.
    const friends = within(screen.getByRole('region', { name: 'Direct messages' })).getAllByRole('button');
    expect(friends.map((button) => button.textContent)).toEqual(['Boin match']);
  });

  it('with no threads shows the unselected state and a disabled composer', async () => {
    const { service } = renderChat({ 'GET /chat/threads?limit=30': { body: [] }, 'GET /friends': { body: [] } });
    expect(await screen.findByText('No chat threads yet.')).toBeInTheDocument();
    expect(within(conversation()).getByRole('heading', { name: 'Select a thread' })).toBeInTheDocument();
    expect(within(conversation()).getByText('chat')).toHaveClass('caption');
    expect(screen.getByRole('img', { name: /trumpet, smoke signals, flags, and runners/ })).toBeInTheDocument();
    expect(screen.getByText('Choose a signal line.')).toBeInTheDocument();
    expect(screen.getByText('Select a channel before the runners move.')).toBeInTheDocument();
    expect(screen.getByText('Accepted friends will appear here.')).toBeInTheDocument();
    expect(composer()).toBeDisabled();
    expect(composer()).toHaveAttribute('placeholder', 'Message Select a thread');
    expect(sendButton()).toBeDisabled();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Refresh threads' })).toBeEnabled());
    expect(service.paths().filter((path) => path.includes('/messages'))).toEqual([]);
  });

  it('a selected thread without messages says the line is quiet; a lobby thread tags its player count', async () => {
    renderChat({ 'GET /chat/threads?limit=30': { body: [lobbyThread] }, 'GET /chat/threads/l/messages': { body: [] } });
    expect(await screen.findByText('The line is quiet.')).toBeInTheDocument();
    expect(screen.getByText('Horns, flags, and smoke are ready for the first order.')).toBeInTheDocument();
    expect(within(conversation()).getByText('3/6 players')).toHaveClass('chat-tag');
    expect(composer()).toBeEnabled();
  });

  it.each([
    ['an error answer shows its message', { status: 503, body: { error: 'Chat is resting' } }, 'Chat is resting'],
    ['a broken answer shows its message', { raw: 'not json' }, undefined],
  ])('a failed opening load: %s', async (_name, reply, text) => {
    renderChat({ 'GET /chat/threads?limit=30': reply });
    const alert = await screen.findByRole('alert');
    if (text) expect(alert).toHaveTextContent(text);
    else expect(alert.textContent).not.toBe('');
    expect(screen.getByRole('button', { name: 'Refresh threads' })).toBeEnabled();
  });

  it('a rejection that is no error object shows the fixed text', async () => {
    vi.stubGlobal('fetch', () => Promise.reject('offline'));
    renderView('chat', { userId: me, lobbies: [] });
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not load chat.');
  });
});

describe('selection', () => {
  it('drops the messages of a thread that is no longer selected', async () => {
    const slow = held([message('old', 'u-bo', 'Bo', 'from the global thread')]);
    renderChat({
      'GET /chat/threads?limit=30': { body: [global, lobbyThread] },
      'GET /chat/threads/g/messages': slow.route,
      'GET /chat/threads/l/messages': { body: [message('m9', 'u-bo', 'Bo', 'lobby talk')] },
    });
    await userEvent.setup().click(await screen.findByRole('button', { name: /^Evening scrims/ }));
    await screen.findByText('lobby talk');
    await slow.release();
    expect(screen.queryByText('from the global thread')).not.toBeInTheDocument();
    expect(threadButton('Evening scrims')).toHaveAttribute('aria-pressed', 'true');
  });

  it('a failed conversation load shows its message in the error line', async () => {
    renderChat({
      'GET /chat/threads?limit=30': { body: [global] },
      'GET /chat/threads/g/messages': { status: 403, body: { error: 'You are not in this chat thread' } },
    });
    expect(await screen.findByRole('alert')).toHaveTextContent('You are not in this chat thread');
  });

  it('refresh updates threads and previews without reloading the conversation, and keeps the list on failure', async () => {
    const { service } = renderChat({
      'GET /chat/threads?limit=30': { body: [global, lobbyThread] },
      'GET /chat/threads/g/messages': { body: globalMessages },
    });
    await waitFor(() => expect(bubbles()).toHaveLength(2));
    const shown = bubbles();
    service.route('GET /chat/threads?limit=30', {
      body: [{ ...global, lastMessage: { senderDisplayName: 'Cy', body: 'new here' } }, lobbyThread],
    });
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Refresh threads' }));
    await screen.findByText('Cy: new here');
    expect(service.paths().filter((path) => path.endsWith('/messages'))).toEqual(['GET /chat/threads/g/messages']);
    // The conversation was not touched: the very same bubbles are on screen.
    expect(bubbles()).toEqual(shown);

    service.route('GET /chat/threads?limit=30', { status: 500, body: { error: 'Threads unavailable' } });
    await user.click(screen.getByRole('button', { name: 'Refresh threads' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Threads unavailable');
    expect(threadButton('Evening scrims')).toBeInTheDocument();
  });
});

describe('composer', () => {
  const routes = () => ({
    'GET /chat/threads?limit=30': { body: [global] },
    'GET /chat/threads/g/messages': { body: globalMessages },
  });

  it('cannot send blank text, and sends other text exactly as typed', async () => {
    const { service, showStatus } = renderChat(routes());
    await waitFor(() => expect(bubbles()).toHaveLength(2));
    fireEvent.change(composer(), { target: { value: '   \n  ' } });
    expect(sendButton()).toBeDisabled();
    fireEvent.submit(sendButton().closest('form')!);
    expect(service.paths().some((path) => path.startsWith('POST'))).toBe(false);

    const sent = message('m3', me, 'Me', '  hold the bridge  ');
    service.route('POST /chat/threads/g/messages', () => {
      service.route('GET /chat/threads/g/messages', { body: [...globalMessages, sent] });
      return { body: sent };
    });
    fireEvent.change(composer(), { target: { value: '  hold the bridge  ' } });
    await userEvent.setup().click(sendButton());
    await waitFor(() => expect(showStatus).toHaveBeenCalledWith('Sent to Global'));

    expect(service.calls.find((call) => call.method === 'POST')?.body).toEqual({ body: '  hold the bridge  ' });
    expect(service.paths().slice(-3)).toEqual([
      'POST /chat/threads/g/messages',
      'GET /chat/threads/g/messages',
      'GET /chat/threads?limit=30',
    ]);
    expect(bubbles().at(-1)).toHaveTextContent('hold the bridge');
    expect(bubbles().at(-1)).toHaveClass('own');
    expect(composer()).toHaveValue('');
  });

  it('keeps the first 500 characters of a longer paste', async () => {
    renderChat(routes());
    await waitFor(() => expect(composer()).toBeEnabled());
    fireEvent.change(composer(), { target: { value: 'x'.repeat(600) } });
    expect(composer()).toHaveValue('x'.repeat(ComposerLimit));
    expect(ComposerLimit).toBe(500);
  });

  it('is read-only while sending; a refused post keeps the text and reports the service message', async () => {
    const post = held({ error: 'Message refused' });
    const { service, showStatus } = renderChat({
      ...routes(),
      'POST /chat/threads/g/messages': async () => {
        await post.route();
        return { status: 400, body: { error: 'Message refused' } };
      },
    });
    await waitFor(() => expect(composer()).toBeEnabled());
    fireEvent.change(composer(), { target: { value: 'spam' } });
    await userEvent.setup().click(sendButton());
    expect(composer()).toHaveAttribute('readonly');
    expect(sendButton()).toBeDisabled();
    await post.release();
    expect(await screen.findByRole('alert')).toHaveTextContent('Message refused');
    expect(composer()).toHaveValue('spam');
    expect(composer()).not.toHaveAttribute('readonly');
    expect(showStatus).not.toHaveBeenCalled();
    expect(service.paths().filter((path) => path === 'GET /chat/threads/g/messages')).toHaveLength(1);
  });

  it('a post that went through but whose reload failed empties the composer and reports the reload', async () => {
    const { service, showStatus } = renderChat({ ...routes(), 'POST /chat/threads/g/messages': { body: {} } });
    await waitFor(() => expect(bubbles()).toHaveLength(2));
    service.route('GET /chat/threads/g/messages', { status: 502, body: { error: 'Messages unavailable' } });
    fireEvent.change(composer(), { target: { value: 'hello' } });
    await userEvent.setup().click(sendButton());
    expect(await screen.findByRole('alert')).toHaveTextContent('Messages unavailable');
    expect(composer()).toHaveValue('');
    expect(showStatus).not.toHaveBeenCalled();
  });
});

describe('keyboard', () => {
  it('Ctrl+Enter sends, Enter keeps its line break, and the focus is back in the composer after Send', async () => {
    const { service } = renderChat({
      'GET /chat/threads?limit=30': { body: [global] },
      'GET /chat/threads/g/messages': { body: globalMessages },
      'POST /chat/threads/g/messages': { body: {} },
    });
    const u = userEvent.setup();
    await waitFor(() => expect(bubbles()).toHaveLength(2));
    await u.click(composer());
    await u.keyboard('first{Enter}second');
    expect(composer()).toHaveValue('first\nsecond');
    await u.keyboard('{Control>}{Enter}{/Control}');
    await waitFor(() => expect(composer()).toHaveValue(''));
    expect(service.calls.find((call) => call.method === 'POST')?.body).toEqual({ body: 'first\nsecond' });

    await u.type(composer(), 'by button');
    await u.click(sendButton());
    await waitFor(() => expect(service.calls.filter((call) => call.method === 'POST')).toHaveLength(2));
    await waitFor(() => expect(composer()).toHaveFocus());
  });
});

describe('live', () => {
  afterEach(() => vi.useRealTimers());

  it('reloads the threads and the open conversation every 2500 ms; an unchanged answer redraws nothing', async () => {
    vi.useFakeTimers();
    const service = fakeService({
      'GET /friends': { body: friendships },
      'GET /chat/threads?limit=30': { body: [global, lobbyThread] },
      'GET /chat/threads/g/messages': { body: globalMessages },
    });
    const { shell } = renderView('chat', { userId: me, lobbies: [lobby], running: true });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(bubbles()).toHaveLength(2);
    const changes: MutationRecord[] = [];
    const watcher = new MutationObserver((records) => changes.push(...records));
    watcher.observe(threadList(), { subtree: true, childList: true, characterData: true, attributes: true });
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(changes.length + watcher.takeRecords().length).toBe(0);
    expect(shell.queries.read(QueryKeys.chatThreads).data).toEqual([global, lobbyThread]);
    expect(shell.store.getState().chatThreadId).toBe('g');

    service.route('GET /chat/threads/g/messages', { body: [...globalMessages, message('m3', 'u-bo', 'Bo', 'rematch?')] });
    service.route('GET /chat/threads?limit=30', {
      body: [{ ...global, lastMessage: { senderDisplayName: 'Bo', body: 'rematch?' } }, lobbyThread],
    });
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(bubbles()).toHaveLength(3);
    expect(within(threadList()).getByText('Bo: rematch?')).toBeInTheDocument();
    watcher.disconnect();
  });

  it('switching threads clears the old messages at once, and the composer names the thread shown', async () => {
    const slow = held([message('m9', 'u-bo', 'Bo', 'lobby talk')]);
    renderChat({
      'GET /chat/threads?limit=30': { body: [global, lobbyThread] },
      'GET /chat/threads/g/messages': { body: globalMessages },
      'GET /chat/threads/l/messages': slow.route,
    });
    await waitFor(() => expect(bubbles()).toHaveLength(2));
    await userEvent.setup().click(threadButton('Evening scrims'));
    expect(screen.queryByRole('list', { name: 'Messages' })).toBeNull();
    expect(composer()).toHaveAttribute('placeholder', 'Message Evening scrims');
    await slow.release();
    expect(await screen.findByText('lobby talk')).toBeInTheDocument();
  });

  it('marks each thread with its unread count, in its name too', async () => {
    fakeService({
      'GET /friends': { body: friendships },
      'GET /chat/threads?limit=30': { body: [global, lobbyThread] },
      'GET /chat/threads/g/messages': { body: [] },
    });
    const { shell } = renderView('chat', { userId: me, lobbies: [lobby] });
    await within(threadList()).findByRole('button', { name: /^Evening scrims/ });
    act(() => shell.store.getState().actions.unreadCounted({ l: 3 }));
    expect(await within(threadList()).findByRole('button', { name: /^Evening scrims.* 3 unread$/ })).toBeInTheDocument();
    expect(threadButton('Global')).not.toHaveTextContent('unread');
  });
});

describe('direct messages', () => {
  it('opens the thread with a friend, selects it and loads its messages', async () => {
    const dmBo: ChatThread = { id: 'dm-bo', type: 'dm', title: 'Direct message', memberIds: [me, 'u-bo'] };
    const { service, showStatus } = renderChat({
      'GET /chat/threads?limit=30': { body: [global] },
      'GET /chat/threads/g/messages': { body: globalMessages },
      'POST /chat/threads/dm': () => {
        service.route('GET /chat/threads?limit=30', { body: [global, dmBo] });
        return { body: dmBo };
      },
      'GET /chat/threads/dm-bo/messages': { body: [message('d1', 'u-bo', 'Bo', 'psst')] },
    });
    await waitFor(() => expect(bubbles()).toHaveLength(2));
    const friends = screen.getByRole('region', { name: 'Direct messages' });
    await userEvent.setup().click(within(friends).getByRole('button', { name: /Bo/ }));
    await waitFor(() => expect(showStatus).toHaveBeenCalledWith('Opened DM with Bo'));
    expect(service.calls.find((call) => call.path === '/chat/threads/dm')?.body).toEqual({ userId: 'u-bo' });
    expect(await screen.findByText('psst')).toBeInTheDocument();
    expect(threadButton('Bo')).toHaveAttribute('aria-pressed', 'true');
    expect(within(conversation()).getByRole('heading', { name: 'Bo' })).toBeInTheDocument();
  });

  it('reports a thread that could not be opened', async () => {
    const { service } = renderChat({ 'GET /chat/threads?limit=30': { body: [] } });
    await screen.findByText('No chat threads yet.');
    vi.stubGlobal('fetch', (url: string, init?: RequestInit) =>
      init?.method === 'POST' ? Promise.reject('offline') : service.fetch(url, init),
    );
    await userEvent.setup().click(within(screen.getByRole('region', { name: 'Direct messages' })).getByRole('button', { name: /Bo/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not open DM.');
  });
});
