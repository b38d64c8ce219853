import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService, profileFixture } from '../../../test/fakeService';
import { DefaultFactions } from '../../model/factions';
import type { Faction, LaunchToken, Lobby, LobbyMember, PlayerProfile } from '../../model/records';
import { spiedShell } from '../../../test/testShell';
import { lobbyActions } from '../../shell/lobbyFlows';
import { LobbyBrowserScreen } from './LobbyBrowserScreen';
import { LobbyRoomScreen } from './LobbyRoomScreen';
import type { LobbyRoomProps } from './LobbyRoomScreen';

afterEach(() => vi.unstubAllGlobals());

const member = (userId: string, overrides: Partial<LobbyMember> = {}): LobbyMember => ({
  userId,
  displayName: userId.toUpperCase(),
  team: 0,
  slot: 0,
  factionId: null,
  ready: false,
  isHost: false,
  ...overrides,
});

const lobby = (overrides: Partial<Lobby> = {}): Lobby => ({
  id: 'l-1',
  name: 'Duel',
  size: 1,
  privacy: 'public',
  mapId: 'forest-basin',
  status: 'forming',
  createdAt: '2026-03-01T10:00:00.000Z',
  members: [member('host', { isHost: true }), member('guest', { team: 1 })],
  ...overrides,
});

const locked = { unlocked: false, reason: 'Finish Bootcamp to unlock', progress: 0, target: 1 };
const open = { unlocked: true, reason: '', progress: 1, target: 1 };
const profileWith = (quickplay1v1 = open, quickplayTeam = open) =>
  profileFixture({
    progression: { ...profileFixture().progression, unlocks: { quickplay1v1, quickplayTeam, ranked: {} } },
  }) as PlayerProfile;

// The room over a shell whose lobby actions are real, its intents and the multiplayer launch spied.
function roomShell() {
  const { shell, actions } = spiedShell();
  const launchMultiplayer = vi.fn(async () => undefined);
  return { ...actions, launchMultiplayer, lobbyActions: lobbyActions(shell, launchMultiplayer) };
}

function renderRoom(overrides: Partial<LobbyRoomProps> = {}) {
  const handed = roomShell();
  const props: LobbyRoomProps = {
    lobby: lobby(),
    userId: 'host',
    hostEndpoint: '10.0.0.5',
    hostEndpointEdited: vi.fn(),
    openView: handed.openView,
    lobbyActions: handed.lobbyActions,
    factions: [...DefaultFactions],
    profile: profileWith(),
    ...overrides,
  };
  render(<LobbyRoomScreen {...props} />);
  return { ...handed, ...props };
}

// The value beside a label in the Launch Details rows.
const detail = (label: string) =>
  within(screen.getByRole('region', { name: 'Launch Details' })).getByText(label).nextElementSibling?.textContent;

describe('lobby room by state and role', () => {
  const notFull = lobby({ members: [member('host', { isHost: true })] });
  it.each([
    ['the host of a full lobby can start', lobby(), 'host', 'Start And Launch Host', true, 'Host', 'Team A'],
    ['the host of a lobby that is not full cannot', notFull, 'host', 'Start And Launch Host', false, 'Host', 'Team A'],
    ['a client never starts', lobby(), 'guest', 'Waiting For Host', false, 'Client', 'Team B'],
    ['a spectator of a forming lobby may join', lobby(), 'someone', 'Join Lobby', true, 'Spectator', '-'],
    ['a member of a launched lobby relaunches', lobby({ status: 'launched' }), 'guest', 'Relaunch Game', true, 'Client', 'Team B'],
    [
      'a member of a completed lobby sees the match complete',
      lobby({ status: 'completed' }),
      'host',
      'Match Complete',
      false,
      'Host',
      'Team A',
    ],
  ])('%s', (_name, value, userId, action, enabled, role, team) => {
    renderRoom({ lobby: value, userId });
    const button = screen.getByRole('button', { name: action });
    if (enabled) expect(button).toBeEnabled();
    else expect(button).toBeDisabled();
    expect([detail('Your role'), detail('Your team'), detail('Endpoint')]).toEqual([role, team, '10.0.0.5:7777']);
    // Only the host of a forming lobby types the address the service hands to the players.
    const hostField = screen.queryByLabelText('Host address');
    expect(hostField !== null).toBe(userId === 'host' && value.status === 'forming');
  });

  it('a spectator of a lobby past forming has no action', () => {
    renderRoom({ lobby: lobby({ status: 'launched' }), userId: 'someone' });
    expect(screen.queryByRole('button', { name: /Join Lobby|Relaunch Game/ })).not.toBeInTheDocument();
  });

  it('without a lobby shows the empty state and can browse', async () => {
    const props = renderRoom({ lobby: undefined });
    expect(screen.getByRole('heading', { name: 'No lobby selected' })).toBeInTheDocument();
    expect(screen.getByText('No active lobby selected')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Browse Lobbies' }));
    expect(props.openView).toHaveBeenCalledWith('lobbies');
  });

  it('lists team members with faction and ready state, leaving out the unplaced', () => {
    renderRoom({
      lobby: lobby({
        members: [
          member('host', { isHost: true, factionId: 'orcs', ready: true }),
          member('guest', { team: 1 }),
          member('late', { team: null }),
        ],
      }),
    });
    expect(within(screen.getByRole('region', { name: 'Team A' })).getByText('6 - Orcs · Ready')).toBeInTheDocument();
    expect(within(screen.getByRole('region', { name: 'Team B' })).getByText('No faction · Not ready')).toBeInTheDocument();
    expect(screen.queryByText('LATE')).not.toBeInTheDocument();
  });
});

describe('lobby room focus', () => {
  it('when the pressed button goes away the focus moves to the lobby heading', () => {
    const props: LobbyRoomProps = {
      lobby: lobby(),
      userId: 'someone',
      hostEndpoint: '10.0.0.5',
      hostEndpointEdited: vi.fn(),
      openView: vi.fn(),
      lobbyActions: roomShell().lobbyActions,
      factions: [...DefaultFactions],
      profile: profileWith(),
    };
    const { rerender } = render(<LobbyRoomScreen {...props} />);
    screen.getByRole('button', { name: 'Join Lobby' }).focus();
    rerender(<LobbyRoomScreen {...props} lobby={lobby({ members: [member('host', { isHost: true }), member('someone', { team: 1 })] })} />);
    expect(screen.getByRole('heading', { name: 'Duel' })).toHaveFocus();
  });
});

describe('lobby room actions', () => {
  it('ready sends the flag, reloads, then reports; the box keeps the focus and ignores a second toggle meanwhile', async () => {
    let answer!: () => void;
    const sent = new Promise<void>((done) => (answer = done));
    const service = fakeService({
      'PATCH /lobbies/l-1/members/me': () => sent.then(() => ({ body: lobby() })),
      'GET /lobbies': { body: [] },
    });
    const props = renderRoom({ userId: 'guest' });
    const box = screen.getByRole('checkbox', { name: 'Ready' });
    await userEvent.click(box);
    // Checked while it is sent, then whatever the lobby the shell holds says (unchanged here).
    expect(box).toBeChecked();
    expect(box).toBeEnabled();
    expect(box).toHaveFocus();
    await userEvent.click(box);
    expect(box).toBeChecked();
    answer();
    await waitFor(() => expect(props.showStatus).toHaveBeenCalledWith('Ready'));
    expect(service.calls[0]?.body).toEqual({ ready: true });
    expect(service.paths()).toEqual(['PATCH /lobbies/l-1/members/me', 'GET /lobbies']);
    await waitFor(() => expect(box).not.toBeChecked());
    expect(box).toHaveFocus();
  });

  it('the host address is stored on every edit', async () => {
    const hostEndpointEdited = vi.fn();
    renderRoom({ hostEndpoint: '', hostEndpointEdited });
    await userEvent.type(screen.getByLabelText('Host address'), 'ab');
    expect(hostEndpointEdited.mock.calls).toEqual([['a'], ['b']]);
  });

  const myToken: LaunchToken = {
    userId: 'host',
    matchId: 'm-1',
    token: 't',
    role: 'host',
    serverEndpoint: '10.0.0.5:7777',
    team: 0,
    factionId: 'orcs',
    matchFactions: '6,9',
    displayName: 'HOST',
  };

  it.each([
    ['launches the own token', [myToken, { ...myToken, userId: 'guest', role: 'client' }], undefined],
    ['fails without a token for this player', [{ ...myToken, userId: 'guest' }], 'No launch token for this user.'],
  ])('start %s', async (_name, launchTokens, failure) => {
    const service = fakeService({
      'POST /lobbies/l-1/start': { body: { launchTokens } },
      'GET /lobbies': { body: [lobby({ status: 'launched' })] },
    });
    const props = renderRoom();
    await userEvent.click(screen.getByRole('button', { name: 'Start And Launch Host' }));
    await waitFor(() => expect(service.paths()).toEqual(['POST /lobbies/l-1/start', 'GET /lobbies']));
    expect(service.calls[0]?.body).toEqual({ hostAddress: '10.0.0.5' });
    if (failure) {
      await waitFor(() => expect(props.showStatus).toHaveBeenCalledWith(failure, 'failure'));
      expect(props.launchMultiplayer).not.toHaveBeenCalled();
    } else {
      // Once: the auto-launch of the launched lobby may have started this match already.
      await waitFor(() => expect(props.launchMultiplayer).toHaveBeenCalledWith(myToken, { once: true }));
    }
    await waitFor(() => expect(screen.getByRole('button', { name: 'Start And Launch Host' })).toBeEnabled());
  });

  it.each([
    [
      'join',
      'Join Lobby',
      'someone',
      lobby(),
      'POST /lobbies/l-1/join',
      { status: 409, statusText: 'Conflict', body: { error: 'Lobby is full' } },
      'Lobby is full',
    ],
    [
      'relaunch',
      'Relaunch Game',
      'guest',
      lobby({ status: 'launched' }),
      'GET /lobbies/l-1/launch',
      { status: 500, statusText: 'Internal Server Error', raw: 'oops' },
      'Internal Server Error',
    ],
  ])('a failed %s shows the service message', async (_name, button, userId, value, route, reply, text) => {
    fakeService({ [route]: reply });
    const props = renderRoom({ userId, lobby: value });
    await userEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(props.showStatus).toHaveBeenCalledWith(text, 'failure'));
    expect(props.lobbiesLoaded).not.toHaveBeenCalled();
  });
});

describe('faction select', () => {
  const locking: Faction[] = DefaultFactions.map((faction) => ({
    ...faction,
    access: { accessible: faction.id !== 'dwarves', owned: false, freeRotation: false, includedInBaseGame: true, purchasable: false },
  }));
  const served = () => fakeService({ 'PATCH /lobbies/l-1/members/me': { body: lobby() }, 'GET /lobbies': { body: [lobby()] } });
  const patches = (service: ReturnType<typeof fakeService>) =>
    service.calls.filter((call) => call.method === 'PATCH').map((call) => call.body);

  it('asks for a choice while the member has none, sends nothing until then, and Tidescale can be the first choice', async () => {
    const service = served();
    const props = renderRoom({ userId: 'guest', factions: locking });
    const select = screen.getByLabelText('Faction');
    expect(select).toHaveValue('');
    expect(screen.getByRole('option', { name: 'Choose a faction' })).toBeDisabled();
    expect(screen.getByRole('option', { name: '5 - Dwarves · locked' })).toBeDisabled();
    expect(service.calls).toEqual([]);

    await userEvent.selectOptions(select, 'tidescale');
    await waitFor(() => expect(props.showStatus).toHaveBeenCalledWith('Selected 9 - Tidescale'));
    expect(patches(service)).toEqual([{ factionId: 'tidescale' }]);
    expect(service.paths()).toEqual(['PATCH /lobbies/l-1/members/me', 'GET /lobbies']);
    expect(props.lobbiesLoaded).toHaveBeenCalledWith([lobby()]);
  });

  it('a member with a faction has no "Choose a faction" option', () => {
    renderRoom({
      userId: 'guest',
      lobby: lobby({ members: [member('host', { isHost: true }), member('guest', { team: 1, factionId: 'orcs' })] }),
    });
    expect(screen.getByLabelText('Faction')).toHaveValue('orcs');
    expect(screen.queryByRole('option', { name: 'Choose a faction' })).not.toBeInTheDocument();
  });

  // Arrow keys on the closed select step through the options, each step a change event.
  const step = (select: HTMLElement, value: string) => {
    fireEvent.keyDown(select, { key: 'ArrowDown' });
    fireEvent.change(select, { target: { value } });
  };

  it.each([
    ['Enter', (select: HTMLElement) => fireEvent.keyDown(select, { key: 'Enter' })],
    ['leaving the select', (select: HTMLElement) => fireEvent.blur(select)],
  ])('arrow steps send nothing; %s sends the last one once', async (_name, settle) => {
    const service = served();
    const props = renderRoom({ userId: 'guest' });
    const select = screen.getByLabelText('Faction');
    select.focus();
    for (const value of ['barbarians', 'dwarves', 'orcs']) step(select, value);
    expect(select).toHaveValue('orcs');
    expect(service.calls).toEqual([]);

    settle(select);
    await waitFor(() => expect(props.showStatus).toHaveBeenCalledWith('Selected 6 - Orcs'));
    expect(patches(service)).toEqual([{ factionId: 'orcs' }]);
    // A second Enter or leaving once more sends nothing new.
    fireEvent.keyDown(select, { key: 'Enter' });
    fireEvent.blur(select);
    expect(patches(service)).toHaveLength(1);
  });

  it('stepping back to the faction already held and leaving sends nothing', () => {
    const service = served();
    renderRoom({
      userId: 'guest',
      lobby: lobby({ members: [member('host', { isHost: true }), member('guest', { team: 1, factionId: 'orcs' })] }),
    });
    const select = screen.getByLabelText('Faction');
    step(select, 'dwarves');
    step(select, 'orcs');
    fireEvent.blur(select);
    expect(service.calls).toEqual([]);
  });

  it('keeps the focus while the choice is sent', async () => {
    let answer!: () => void;
    const sent = new Promise<void>((done) => (answer = done));
    const service = fakeService({
      'PATCH /lobbies/l-1/members/me': () => sent.then(() => ({ body: lobby() })),
      'GET /lobbies': { body: [] },
    });
    renderRoom({ userId: 'guest' });
    const select = screen.getByLabelText('Faction');
    await userEvent.selectOptions(select, 'orcs');
    expect(select).toHaveFocus();
    expect(select).toBeEnabled();
    answer();
    await waitFor(() => expect(service.paths()).toEqual(['PATCH /lobbies/l-1/members/me', 'GET /lobbies']));
    expect(select).toHaveFocus();
  });
});

describe('lobby room guidance', () => {
  it.each([
    [
      'the host of a lobby that is not full',
      lobby({ size: 2, members: [member('host', { isHost: true })] }),
      'host',
      'Starts when the lobby is full: 1 of 4 players joined.',
    ],
    ['a client', lobby(), 'guest', 'Only the host can start the match.'],
    ['the host of a full lobby', lobby(), 'host', ''],
  ])('says why the start button is disabled for %s', (_name, value, userId, reason) => {
    renderRoom({ lobby: value, userId });
    const button = screen.getByRole('button', { name: /Start And Launch Host|Waiting For Host/ });
    expect(button).toHaveAccessibleDescription(reason);
  });

  it('draws the open slots of each team', () => {
    renderRoom({ lobby: lobby({ size: 2, members: [member('host', { isHost: true }), member('late', { team: null })] }) });
    expect(within(screen.getByRole('region', { name: 'Team A' })).getAllByText('Open slot')).toHaveLength(1);
    expect(within(screen.getByRole('region', { name: 'Team B' })).getAllByText('Open slot')).toHaveLength(2);
  });

  it('has one Refresh', () => {
    renderRoom();
    expect(screen.getAllByRole('button', { name: 'Refresh' })).toHaveLength(1);
  });

  it.each([
    ['its own post-game when it is the last match', 'm-7', 'View Results', 'postgame'],
    ['the history otherwise', 'm-other', 'Open Match History', 'history'],
  ])('a completed lobby leads to %s', async (_name, lastMatchId, label, view) => {
    const props = renderRoom({ lobby: lobby({ status: 'completed', matchId: 'm-7' }), lastMatchId });
    expect(screen.getByRole('button', { name: 'Match Complete' })).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: label }));
    expect(props.openView).toHaveBeenCalledWith(view);
  });
});

describe('lobby browser', () => {
  function renderBrowser(lobbies: Lobby[], profile: PlayerProfile | null = profileWith()) {
    const { shell, actions } = spiedShell();
    render(
      <LobbyBrowserScreen
        lobbies={lobbies}
        userId="me"
        profile={profile}
        selectLobby={actions.selectLobby}
        openView={actions.openView}
        lobbyActions={lobbyActions(shell)}
      />,
    );
    return actions;
  }
  const rowOf = (name: string) => screen.getByText(name, { selector: 'strong' }).closest('li') as HTMLElement;

  it('offers Open to members, Join to open lobbies and a disabled Closed otherwise', () => {
    const full = lobby({ id: 'full', name: 'Full 2v2', size: 2, members: ['a', 'b', 'c', 'd'].map((id) => member(id)) });
    renderBrowser([
      lobby({ id: 'mine', name: 'Mine', members: [member('me')] }),
      lobby({ id: 'open', name: 'Open one', members: [member('a')] }),
      full,
      lobby({ id: 'gone', name: 'Launched', status: 'launched', members: [member('a')] }),
    ]);
    expect(within(rowOf('Mine')).getByRole('button', { name: 'Open Mine' })).toBeEnabled();
    expect(within(rowOf('Open one')).getByRole('button', { name: 'Join' })).toBeEnabled();
    expect(within(rowOf('Full 2v2')).getByRole('button', { name: 'Closed: Full 2v2' })).toBeDisabled();
    expect(within(rowOf('Full 2v2')).getByText('4/4')).toBeInTheDocument();
    expect(within(rowOf('Launched')).getByRole('button', { name: 'Closed: Launched' })).toBeDisabled();
  });

  it('Open selects the lobby and shows the room', async () => {
    const setters = renderBrowser([lobby({ id: 'mine', name: 'Mine', members: [member('me')] })]);
    await userEvent.click(screen.getByRole('button', { name: 'Open Mine' }));
    expect(setters.selectLobby).toHaveBeenCalledWith('mine');
    expect(setters.openView).toHaveBeenCalledWith('korva');
  });

  it('Join joins, reloads, reports and opens the room', async () => {
    const joined = lobby({ id: 'open', name: 'Open one', members: [member('a'), member('me')] });
    const service = fakeService({ 'POST /lobbies/open/join': { body: joined }, 'GET /lobbies': { body: [joined] } });
    const setters = renderBrowser([lobby({ id: 'open', name: 'Open one', members: [member('a')] })]);
    await userEvent.click(screen.getByRole('button', { name: 'Join' }));
    await waitFor(() => expect(setters.showStatus).toHaveBeenCalledWith('Joined Open one'));
    expect(service.paths()).toEqual(['POST /lobbies/open/join', 'GET /lobbies']);
    expect(setters.lobbiesLoaded).toHaveBeenCalledWith([joined]);
    expect(setters.selectLobby).toHaveBeenCalledWith('open');
    expect(setters.openView).toHaveBeenCalledWith('korva');
  });

  it('creates a game with the form values, reloads and opens it', async () => {
    const created = lobby({ id: 'new', name: 'Night raid' });
    const service = fakeService({ 'POST /lobbies': { body: created }, 'GET /lobbies': { body: [created] } });
    const setters = renderBrowser([]);
    const form = within(screen.getByRole('form', { name: 'Create game' }));
    await userEvent.clear(form.getByLabelText('Game name'));
    await userEvent.type(form.getByLabelText('Game name'), 'Night raid');
    await userEvent.selectOptions(form.getByLabelText('Size'), '3');
    await userEvent.selectOptions(form.getByLabelText('Privacy'), 'friends');
    await userEvent.selectOptions(form.getByLabelText('Map'), 'stone-crossing');
    await userEvent.click(form.getByRole('button', { name: 'Create Game' }));
    await waitFor(() => expect(setters.showStatus).toHaveBeenCalledWith('Created Night raid'));
    expect(service.calls[0]?.body).toEqual({ name: 'Night raid', size: 3, privacy: 'friends', mapId: 'stone-crossing' });
    expect(service.paths()).toEqual(['POST /lobbies', 'GET /lobbies']);
    expect(setters.selectLobby).toHaveBeenCalledWith('new');
    expect(setters.openView).toHaveBeenCalledWith('korva');
  });

  it('Quick Create sends the fixed values and opens the new room', async () => {
    const service = fakeService({ 'POST /lobbies': { body: lobby({ id: 'q' }) }, 'GET /lobbies': { body: [] } });
    const setters = renderBrowser([]);
    await userEvent.click(screen.getByRole('button', { name: 'Quick Create' }));
    await waitFor(() => expect(setters.showStatus).toHaveBeenCalledWith('Created a public 1v1 lobby'));
    expect(service.calls[0]?.body).toEqual({ name: "SirPuddleDuck's Game", size: 1, privacy: 'public', mapId: 'forest-basin' });
    expect(setters.openView).toHaveBeenCalledWith('korva');
  });

  it.each([
    ['1v1 locked', profileWith(locked, open), ['1v1 - locked', '2v2', '3v3'], false],
    ['teams locked', profileWith(open, locked), ['1v1', '2v2 - locked', '3v3 - locked'], true],
    ['no profile yet', null, ['1v1', '2v2', '3v3'], true],
  ])('quick-play gating: %s', async (_name, profile, sizes, quickCreateOpen) => {
    renderBrowser([], profile);
    const form = within(screen.getByRole('form', { name: 'Create game' }));
    expect(
      within(form.getByLabelText('Size'))
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(sizes);
    const heading = within(screen.getByRole('region', { name: 'Lobby Browser' }));
    const quick = heading.getAllByRole('button', { name: quickCreateOpen ? 'Quick Create' : 'Finish Bootcamp to unlock' })[0];
    if (quickCreateOpen) expect(quick).toBeEnabled();
    else expect(quick).toBeDisabled();
    const submit = form.getByRole('button', { name: quickCreateOpen ? 'Create Game' : 'Finish Bootcamp to unlock' });
    expect(submit).toHaveProperty('disabled', !quickCreateOpen);
    if (profile && quickCreateOpen) {
      await userEvent.selectOptions(form.getByLabelText('Size'), '2');
      expect(form.getByRole('button', { name: 'Finish Bootcamp to unlock' })).toBeDisabled();
    }
  });

  it('a failed create shows the fixed text for a non-error failure', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(() => Promise.reject('socket closed')),
    );
    const setters = renderBrowser([]);
    await userEvent.click(within(screen.getByRole('form', { name: 'Create game' })).getByRole('button', { name: 'Create Game' }));
    await waitFor(() => expect(setters.showStatus).toHaveBeenCalledWith('Could not create game', 'failure'));
  });
});
