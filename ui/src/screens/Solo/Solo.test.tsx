import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService, profileFixture } from '../../../test/fakeService';
import { DefaultFactions } from '../../model/factions';
import type { Faction, PlayerProfile, SinglePlayerRun } from '../../model/records';
import { CampaignStages } from '../../model/singlePlayer';
import { serviceRecords, spiedShell } from '../../../test/testShell';
import { dismissBootcamp } from '../../shell/signIn';
import { SinglePlayerLeaderboard } from './SinglePlayerLeaderboard';
import { SoloLaunchPanel } from './SoloLaunchPanel';

const factions = [...DefaultFactions];

function renderPanel(
  mode: 'tutorial' | 'campaign',
  extra: { factions?: Faction[]; profile?: PlayerProfile | null; launching?: boolean } = {},
) {
  const { shell, actions } = spiedShell();
  const props = {
    dismissBootcamp: () => dismissBootcamp(shell),
    launchSinglePlayer: vi.fn(async () => undefined),
  };
  const view = render(
    <SoloLaunchPanel
      mode={mode}
      factions={extra.factions ?? factions}
      profile={extra.profile === undefined ? (profileFixture() as PlayerProfile) : extra.profile}
      singlePlayerLaunching={extra.launching ?? false}
      {...props}
    />,
  );
  return { ...actions, ...props, ...view };
}

const settle = () => act(async () => undefined);

afterEach(() => vi.unstubAllGlobals());

describe('Bootcamp panel', () => {
  it('shows the lesson, what it teaches and its facts, and always starts index 2 against 0', () => {
    const { launchSinglePlayer } = renderPanel('tutorial');
    expect(screen.getByRole('heading', { name: 'Bootcamp', level: 2 })).toBeInTheDocument();
    expect(screen.getByText('Bootcamp lesson')).toBeInTheDocument();
    expect(screen.getByText('3 fights')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Korva Fundamentals' })).toBeInTheDocument();
    expect(screen.getByText('Assign live control groups with Alt+Q and Alt+W')).toBeInTheDocument();
    expect(
      within(screen.getByRole('list', { name: 'Lesson facts' }))
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual(['No buy timer', 'Guided camera prompts', 'Three short fights']);
    fireEvent.click(screen.getByRole('button', { name: 'Start Lesson' }));
    expect(launchSinglePlayer).toHaveBeenCalledWith(2, 0, 'tutorial');
  });

  it('Dismiss replaces the profile and reports; a failure reports its message', async () => {
    const dismissed = profileFixture({ onboarding: { tutorialRecommended: false, tutorialDismissed: true } });
    const service = fakeService({ 'PATCH /me/onboarding': { body: dismissed } });
    const { profileChanged, showStatus, rerender } = renderPanel('tutorial');
    fireEvent.click(within(screen.getByRole('note')).getByRole('button', { name: 'Dismiss' }));
    await settle();
    expect(service.calls[0]?.body).toEqual({ tutorialDismissed: true });
    expect(profileChanged).toHaveBeenCalledWith(dismissed);
    expect(showStatus).toHaveBeenCalledWith('Bootcamp recommendation dismissed');

    service.route('PATCH /me/onboarding', { status: 502, statusText: 'Bad Gateway', raw: '' });
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    await settle();
    expect(showStatus).toHaveBeenLastCalledWith('Bad Gateway', 'failure');

    rerender(
      <SoloLaunchPanel
        mode="tutorial"
        factions={factions}
        profile={dismissed as PlayerProfile}
        singlePlayerLaunching={false}
        dismissBootcamp={vi.fn()}
        launchSinglePlayer={vi.fn()}
      />,
    );
    expect(screen.queryByRole('note')).not.toBeInTheDocument();
  });

  it('the launch button waits, reading "Launching...", while any single-player launch runs', () => {
    renderPanel('tutorial', { launching: true });
    expect(screen.getByRole('button', { name: 'Launching...' })).toBeDisabled();
  });
});

describe('campaign panel', () => {
  it('starts as Tidescale against the stage enemy, and launches the chosen faction with the stage', () => {
    const { launchSinglePlayer } = renderPanel('campaign');
    expect(screen.getByRole('heading', { name: 'Throne of the Deathless King' })).toBeInTheDocument();
    expect(screen.getByText('13 rounds')).toBeInTheDocument();
    const clash = within(screen.getByRole('group', { name: 'Clash' }));
    expect(clash.getByText('Tidescale')).toBeInTheDocument();
    expect(clash.getByText('Undead')).toBeInTheDocument();
    expect(clash.getByText('Break the grave crown')).toBeInTheDocument();
    expect(screen.getByRole('group', { name: 'Clash' }).getAttribute('style')).toContain('--enemy-accent: #6fb184');
    expect(within(screen.getByLabelText('Your faction')).getAllByRole('option')[4]).toHaveTextContent('4 - Western Kingdoms');

    fireEvent.change(screen.getByLabelText('Your faction'), { target: { value: '5' } });
    expect(clash.getByText('Dwarves')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Launch Campaign' }));
    expect(launchSinglePlayer).toHaveBeenCalledWith(5, CampaignStages[0], 'campaign');
  });

  it('without Tidescale in the catalogue it starts with index 9, shown as "Selected army"', () => {
    const { launchSinglePlayer } = renderPanel('campaign', {
      factions: factions.filter((faction) => faction.id !== 'tidescale' && faction.id !== 'undead'),
    });
    const clash = within(screen.getByRole('group', { name: 'Clash' }));
    expect(clash.getByText('Selected army')).toBeInTheDocument();
    expect(clash.getByText('Undead')).toBeInTheDocument();
    expect(screen.getByLabelText('Your faction')).toHaveValue('9');
    fireEvent.click(screen.getByRole('button', { name: 'Launch Campaign' }));
    expect(launchSinglePlayer).toHaveBeenCalledWith(9, CampaignStages[0], 'campaign');
  });
});

const entry = (matchId: string, rank: number) => ({
  matchId,
  rank,
  displayName: `Player ${rank}`,
  bestRound: 14 - rank,
  goldSpent: 1000 + rank,
});
const runFor = (matchId: string): SinglePlayerRun => ({
  id: `report-${matchId}`,
  matchId,
  playerUserId: 'u-9',
  playerDisplayName: 'Player',
  playerFactionId: 'dwarves',
  enemyFactionId: 'undead',
  won: true,
  furthestRound: 13,
  goldSpent: 1001,
  completedAt: '2026-03-01T12:00:00.000Z',
  mapId: 'forest-basin',
  finalGold: 12,
});

describe('single-player leaderboard', () => {
  it('lists the campaign board, loads a run once per row and collapses on a second press', async () => {
    const service = fakeService({
      'GET /single-player/ladders?mode=campaign&limit=10': { body: [entry('m-1', 1), entry('m-2', 2)] },
      'GET /single-player/matches/history?mode=campaign&matchId=m-1&limit=1': { body: [runFor('m-1')] },
    });
    render(<SinglePlayerLeaderboard factions={factions} records={serviceRecords()} />);
    expect(screen.getByText('Loading leaderboards...')).toBeInTheDocument();
    const rows = await screen.findAllByRole('button', { expanded: false });
    expect(rows.map((row) => row.textContent)).toEqual(['#1Player 1R131001g', '#2Player 2R121002g']);

    fireEvent.click(rows[0]!);
    expect(screen.getByText('Loading run details...')).toBeInTheDocument();
    expect(await screen.findByRole('article', { name: 'Battle report report-m-1' })).toBeInTheDocument();
    fireEvent.click(rows[0]!);
    expect(screen.queryByRole('article')).not.toBeInTheDocument();
    fireEvent.click(rows[0]!);
    expect(screen.getByRole('article', { name: 'Battle report report-m-1' })).toBeInTheDocument();
    expect(service.paths().filter((path) => path.includes('/history'))).toHaveLength(1);
  });

  it('switching mode keeps the open row only when the same match is listed again', async () => {
    fakeService({
      'GET /single-player/ladders?mode=campaign&limit=10': { body: [entry('m-1', 1)] },
      'GET /single-player/ladders?mode=tutorial&limit=10': { body: [entry('m-1', 3)] },
      'GET /single-player/ladders?mode=assault&limit=10': { body: [entry('m-5', 1)] },
      'GET /single-player/matches/history?mode=campaign&matchId=m-1&limit=1': { body: [runFor('m-1')] },
    });
    render(<SinglePlayerLeaderboard factions={factions} records={serviceRecords()} />);
    fireEvent.click(await screen.findByRole('button', { name: /Player 1/ }));
    await screen.findByRole('article');
    fireEvent.change(screen.getByLabelText('Leaderboard mode'), { target: { value: 'tutorial' } });
    await screen.findByText('#3');
    expect(screen.getByRole('button', { expanded: true })).toHaveTextContent('Player 3');
    fireEvent.change(screen.getByLabelText('Leaderboard mode'), { target: { value: 'assault' } });
    await screen.findByText('#1');
    expect(screen.queryByRole('button', { expanded: true })).not.toBeInTheDocument();
  });

  it.each([
    ['a run the service no longer returns', { body: [] }, 'Could not load that leaderboard run.'],
    ['a failed request', { status: 500, statusText: 'Internal Server Error', raw: '' }, 'Internal Server Error'],
  ])('expanding %s shows the error line', async (_, reply, text) => {
    fakeService({
      'GET /single-player/ladders?mode=campaign&limit=10': { body: [entry('m-1', 1)] },
      'GET /single-player/matches/history?mode=campaign&matchId=m-1&limit=1': reply,
    });
    render(<SinglePlayerLeaderboard factions={factions} records={serviceRecords()} />);
    fireEvent.click(await screen.findByRole('button', { name: /Player 1/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.queryByText('Loading run details...')).not.toBeInTheDocument();
  });

  it('an empty board says so; a failed one shows its error', async () => {
    const service = fakeService({ 'GET /single-player/ladders?mode=campaign&limit=10': { body: [] } });
    const { unmount } = render(<SinglePlayerLeaderboard factions={factions} records={serviceRecords()} />);
    expect(await screen.findByText('No runs reported yet')).toBeInTheDocument();
    unmount();
    service.route('GET /single-player/ladders?mode=campaign&limit=10', { status: 503, statusText: 'x', raw: 'not json' });
    render(<SinglePlayerLeaderboard factions={factions} records={serviceRecords()} />);
    expect(await screen.findByRole('alert')).toHaveTextContent('x');
  });
});
