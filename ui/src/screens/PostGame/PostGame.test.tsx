import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '../../../test/fakeService';
import { serviceRecords } from '../../../test/testShell';
import { DefaultFactions } from '../../model/factions';
import type { MatchRecord, ProgressionDelta, SinglePlayerRun } from '../../model/records';
import type { PlayedMatch } from '../../model/results';
import { CampaignStages } from '../../model/singlePlayer';
import { MatchHistoryScreen } from './MatchHistoryScreen';
import { PostGameScreen } from './PostGameScreen';
import { RunReport } from '../../components/RunReport';

const factions = [...DefaultFactions];

const participants = [
  { userId: 'u-1', displayName: 'Ann', team: 0, factionId: 'dwarves' },
  { userId: 'ai', displayName: 'Computer', team: 1, factionId: 'undead' },
];

function record(extra: Partial<MatchRecord> = {}): MatchRecord {
  return { id: 'm-1', status: 'completed', kind: 'lobby', mapId: 'forest-basin', participants, ...extra };
}

const totals = (kills: number, deaths: number, damageDealt: number) => ({
  kills,
  deaths,
  damageDealt,
  damageTaken: 0,
  unitsSpawned: 0,
  purchases: 0,
  goldSpent: 0,
  finalGold: 0,
});

function renderPostGame(match: MatchRecord | null, extra: { delta?: ProgressionDelta | null; launching?: boolean } = {}) {
  const openView = vi.fn();
  const launchSinglePlayer = vi.fn(async () => undefined);
  render(
    <PostGameScreen
      lastMatch={match}
      factions={factions}
      userId="u-1"
      progressionDelta={extra.delta ?? null}
      openView={openView}
      launchSinglePlayer={launchSinglePlayer}
      singlePlayerLaunching={extra.launching ?? false}
    />,
  );
  return { openView, launchSinglePlayer };
}

const section = (name: string) => within(screen.getByRole('region', { name }));
const rowValue = (label: string) => section('Progression').getByText(label).nextElementSibling?.textContent;

afterEach(() => vi.unstubAllGlobals());

describe('post-game screen', () => {
  it('without a match offers the way back to Korva', () => {
    const { openView } = renderPostGame(null);
    expect(screen.getByRole('heading', { name: 'No completed match loaded' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Back To Korva' }));
    expect(openView).toHaveBeenCalledWith('korva');
  });

  it('a multiplayer match without a report shows dashes, no duration, zero totals and no rounds', () => {
    const { openView } = renderPostGame(record({ winnerTeam: 1 }));
    expect(screen.getByRole('heading', { name: 'Team B Wins' })).toBeInTheDocument();
    expect(screen.getByText('forest-basin · lobby · duration unavailable')).toBeInTheDocument();
    expect(screen.getByLabelText('Final score')).toHaveTextContent('-Team AFinalTeam B-');
    const players = section('Players').getAllByRole('listitem');
    expect(players.map((row) => row.textContent)).toEqual(['AnnTeam A5 - Dwarves0/0 K/D0 dmg', 'ComputerTeam B0 - Undead0/0 K/D0 dmg']);
    expect(section('Rounds').getByText('Round report unavailable')).toBeInTheDocument();
    expect([rowValue('Crowns earned'), rowValue('Wallet'), rowValue('Quest rewards')]).toEqual(['Checking...', '-', 'None this match']);
    expect(screen.queryByRole('button', { name: 'Play Again' })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Back To Korva' }));
    expect(openView).toHaveBeenCalledWith('korva');
  });

  it('a reported match shows its score, players, rounds and the progression delta', () => {
    renderPostGame(
      record({
        kind: 'ranked',
        report: {
          players: [
            { ...participants[0]!, totals: totals(12, 3, 4810.6) },
            { ...participants[1]!, totals: totals(3, 12, 990.2) },
          ],
          finalScore: { team0: 7, team1: 2 },
          winnerTeam: 0,
          durationSeconds: 125,
          rounds: [
            { round: 1, winnerTeam: 0, winReason: 'center_control_held', durationSeconds: 40, scoreAfterRound: { team0: 1, team1: 0 } },
            { round: 2, winReason: null, durationSeconds: 40, scoreAfterRound: { team0: 1, team1: 0 } },
          ],
        },
      }),
      { delta: { currencyEarned: 40, wallet: 240, completedQuests: ['First Blood +25', 'Win a match +50'] } },
    );
    expect(screen.getByRole('heading', { name: 'Team A Wins' })).toBeInTheDocument();
    expect(screen.getByText('forest-basin · ranked · 2m 5s')).toBeInTheDocument();
    expect(screen.getByLabelText('Final score')).toHaveTextContent('7Team AFinalTeam B2');
    expect(section('Players').getAllByRole('listitem')[0]).toHaveTextContent('12/3 K/D4811 dmg');
    expect(
      section('Rounds')
        .getAllByRole('listitem')
        .map((row) => row.textContent),
    ).toEqual(['Round 1Team Acenter control held1-0', 'Round 2No winnerunknown1-0']);
    expect([rowValue('Crowns earned'), rowValue('Wallet'), rowValue('Quest rewards')]).toEqual([
      '+40',
      '240 crowns',
      'First Blood +25, Win a match +50',
    ]);
  });

  it.each([
    ['a won campaign run', { singlePlayerMode: 'campaign' as const, winnerTeam: 0 as const }, false],
    ['a lost campaign run', { singlePlayerMode: 'campaign' as const, winnerTeam: 1 as const }, true],
    ['a lost Bootcamp lesson', { singlePlayerMode: 'tutorial' as const, winnerTeam: 1 as const }, true],
    ['a run without a winner', { singlePlayerMode: 'campaign' as const }, false],
  ])('%s offers Play Again: %s', (_, extra, offered) => {
    renderPostGame(record({ kind: 'singleplayer', ...extra }));
    expect(screen.queryByRole('button', { name: 'Play Again' }) !== null).toBe(offered);
    expect(screen.getByRole('button', { name: 'Back To Single Player' })).toBeInTheDocument();
  });

  it('Play Again relaunches a lost campaign run with the match factions and the first stage', () => {
    const { openView, launchSinglePlayer } = renderPostGame(record({ kind: 'singleplayer', singlePlayerMode: 'campaign', winnerTeam: 1 }));
    fireEvent.click(screen.getByRole('button', { name: 'Play Again' }));
    expect(openView).toHaveBeenCalledWith('singleplayer');
    expect(launchSinglePlayer).toHaveBeenCalledWith(5, CampaignStages[0], 'campaign');
  });

  it('Play Again relaunches a lost lesson as a lesson; unknown factions fall back to 4 and 0', () => {
    const strangers = [
      { userId: 'u-1', displayName: 'Ann', team: 0, factionId: 'sky-folk' },
      { userId: 'ai', displayName: 'Computer', team: 1, factionId: 'deep-ones' },
    ];
    const { openView, launchSinglePlayer } = renderPostGame(
      record({ kind: 'singleplayer', singlePlayerMode: 'tutorial', winnerTeam: 1, participants: strangers }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Play Again' }));
    expect(openView).toHaveBeenCalledWith('tutorial');
    expect(launchSinglePlayer).toHaveBeenCalledWith(4, 0, 'tutorial');
  });

  const swapped = [
    { ...participants[1]!, team: 0 },
    { ...participants[0]!, team: 1 },
  ];
  it.each([
    ['won on team B of a lobby', record({ winnerTeam: 1, participants: swapped }), 'Team B Wins', 'Victory', 'Back To Korva', 'korva'],
    ['lost a ranked match', record({ kind: 'ranked', winnerTeam: 1 }), 'Team B Wins', 'Defeat', 'Back To Ranked', 'ranked'],
    [
      'a winner only in the report',
      record({ report: { players: [], finalScore: { team0: 3, team1: 0 }, winnerTeam: 0, durationSeconds: 90, rounds: [] } }),
      'Team A Wins',
      'Victory',
      'Back To Korva',
      'korva',
    ],
    ['a match without a winner', record({ kind: 'ranked' }), 'Team A Wins', null, 'Back To Ranked', 'ranked'],
    [
      'a match the player was not in',
      record({ winnerTeam: 0, participants: [participants[1]!] }),
      'Team A Wins',
      null,
      'Back To Korva',
      'korva',
    ],
  ])('%s: the heading, the own outcome beside it and the way back', (_, match, heading, outcome, back, view) => {
    const { openView } = renderPostGame(match);
    const hero = screen.getByRole('heading', { name: heading }).parentElement!;
    expect(hero.querySelector('.outcome-badge')?.textContent ?? null).toBe(outcome);
    fireEvent.click(screen.getByRole('button', { name: back }));
    expect(openView).toHaveBeenCalledWith(view);
  });

  it("a ranked match shows its rating change; the record's own rewards go before the profile delta", () => {
    const rewards = {
      crownsEarned: 200,
      questRewards: [{ title: 'Ranked Debut', rewardCurrency: 100 }],
      ratingChange: { queueId: 'ranked_3v3_solo', elo: 12, adjustedElo: -7 },
    };
    renderPostGame(record({ kind: 'ranked', winnerTeam: 1, rewards }));
    expect([rowValue('Crowns earned'), rowValue('Quest rewards'), rowValue('Rating change')]).toEqual([
      '+200',
      'Ranked Debut +100',
      '-7 Ranked 3v3 Solo rating',
    ]);
    cleanup();
    renderPostGame(
      record({
        kind: 'ranked',
        winnerTeam: 0,
        rewards: { ...rewards, ratingChange: { queueId: 'ranked_1v1_solo', elo: 16, adjustedElo: 3 } },
      }),
      {
        delta: { currencyEarned: 210, wallet: 1110, completedQuests: [] },
      },
    );
    expect([rowValue('Crowns earned'), rowValue('Wallet'), rowValue('Rating change')]).toEqual([
      '+200',
      '1110 crowns',
      '+16 Ranked Duel rating',
    ]);
    cleanup();
    renderPostGame(record({ kind: 'lobby', winnerTeam: 0 }));
    expect(section('Progression').queryByText('Rating change')).not.toBeInTheDocument();
  });

  it('Play Again reads "Launching..." and waits while any single-player launch runs', () => {
    renderPostGame(record({ kind: 'singleplayer', singlePlayerMode: 'campaign', winnerTeam: 1 }), { launching: true });
    expect(screen.getByRole('button', { name: 'Launching...' })).toBeDisabled();
  });
});

function run(extra: Partial<SinglePlayerRun> = {}): SinglePlayerRun {
  return {
    id: 'r-1',
    playerUserId: 'u-1',
    playerDisplayName: 'Ann',
    playerFactionId: 'dwarves',
    enemyFactionId: 'undead',
    won: false,
    furthestRound: 4,
    goldSpent: 450,
    completedAt: '2026-03-01T12:00:00.000Z',
    mapId: 'forest-basin',
    finalScore: { team0: 3, team1: 4 },
    durationSeconds: 59.6,
    finalGold: 35,
    ...extra,
  };
}

const purchase = (itemName: string, cost: number, extra = {}) => ({
  playerUserId: 'u-1',
  playerSlot: 0,
  round: 1,
  type: 'unit',
  itemName,
  itemId: itemName,
  cost,
  ...extra,
});

describe('battle report', () => {
  it('shows the splash, meta tiles, spend bars without the computer side, and per-round lines', () => {
    render(
      <RunReport
        factions={factions}
        run={run({
          purchases: [
            purchase('Knight', 150),
            purchase('Knight', 150),
            purchase('Archer', 150),
            purchase('Militia', 0),
            purchase('Forge', 80, { type: 'tech' }),
            purchase('Ghoul', 900, { playerUserId: 'ai', playerSlot: 1 }),
          ],
          rounds: [
            {
              round: 1,
              winnerTeam: 1,
              winReason: 'army_destroyed',
              durationSeconds: 119.5,
              scoreAfterRound: { team0: 0, team1: 1 },
              playerStats: [
                {
                  playerUserId: 'u-1',
                  playerSlot: 0,
                  unitsSpawned: 4,
                  kills: 2,
                  deaths: 4,
                  damageDealt: 220.2,
                  damageTaken: 500,
                  byUnitType: [],
                },
              ],
            },
          ],
        })}
      />,
    );
    const report = within(screen.getByRole('article', { name: 'Battle report r-1' }));
    expect(report.getByText('Run ended')).toBeInTheDocument();
    expect(report.getByRole('heading', { name: 'Dwarves' })).toBeInTheDocument();
    expect(report.getByText(/against Undead on forest-basin\.$/)).toBeInTheDocument();
    const tile = (label: string) => report.getByText(label).nextElementSibling?.textContent;
    expect(['Civ', 'Enemy', 'Map', 'Score', 'Duration', 'Final gold'].map(tile)).toEqual([
      '5 - Dwarves',
      '0 - Undead',
      'forest-basin',
      '3-4',
      '1m 0s',
      '35',
    ]);
    expect(report.getByText('1 upgrades bought · 4 units trained')).toBeInTheDocument();
    const bars = within(report.getByRole('region', { name: 'Army investment' })).getAllByRole('listitem');
    expect(bars.map((bar) => bar.textContent)).toEqual(['Knight2x · 300g', 'Archer1x · 150g', 'Militia1x · 0g']);
    expect(bars.map((bar) => (bar.querySelector('.spend-bar') as HTMLElement).style.width)).toEqual(['100%', '50%', '8%']);
    const rounds = within(report.getByRole('region', { name: 'Rounds' }));
    expect(rounds.getByText('Team 2 · army destroyed · 2m 0s')).toBeInTheDocument();
    expect(rounds.getByText('2x Knight (300g), 1x Archer (150g), 1x Militia (0g)')).toBeInTheDocument();
    expect(rounds.getByText('1x Forge (80g)')).toBeInTheDocument();
    expect(rounds.getByText('4 spawned, 2 kills, 220 damage.')).toBeInTheDocument();
  });

  it('a bare run from an unknown faction reads plainly', () => {
    render(
      <RunReport
        factions={factions}
        run={run({ won: true, playerFactionId: 'sky-folk', enemyFactionId: null, finalScore: null, durationSeconds: 0 })}
      />,
    );
    expect(screen.getByText('Victory')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'sky-folk' })).toBeInTheDocument();
    expect(screen.getByText('Single-player battle report against the enemy on forest-basin.')).toBeInTheDocument();
    expect(screen.getByText('No unit purchases recorded.')).toBeInTheDocument();
    expect(screen.getByText('Round report unavailable')).toBeInTheDocument();
    expect(screen.getByText('Score').nextElementSibling).toHaveTextContent('-');
    expect(screen.getByText('Enemy').nextElementSibling).toHaveTextContent('-');
    expect(screen.getByText('Duration').nextElementSibling).toHaveTextContent('duration unavailable');
  });
});

describe('match history', () => {
  const settle = () => act(async () => undefined);

  it('loads the campaign runs of the player, expands one at a time, and reloads per mode keeping a still-listed row open', async () => {
    const service = fakeService({
      'GET /single-player/matches/history?mode=campaign&userId=u-1&limit=25': {
        body: [run(), run({ id: 'r-2', won: true, enemyFactionId: 'sky-folk' })],
      },
      'GET /single-player/matches/history?mode=tutorial&userId=u-1&limit=25': { body: [run({ id: 'r-2', won: true })] },
      'GET /single-player/matches/history?mode=assault&userId=u-1&limit=25': { body: [] },
    });
    render(<MatchHistoryScreen factions={factions} userId="u-1" records={serviceRecords()} />);
    expect(screen.getByText('Loading your history...')).toBeInTheDocument();
    const rows = await screen.findAllByRole('button', { expanded: false });
    expect(rows.map((row) => row.textContent?.slice(0, 60))).toEqual([
      expect.stringContaining('AnnDwarves vs UndeadReached round 4'),
      expect.stringContaining('AnnDwarves vs UnknownCleared'),
    ]);
    expect(rows[0]).toHaveTextContent('450g');

    fireEvent.click(rows[0]!);
    expect(screen.getByRole('article', { name: 'Battle report r-1' })).toBeInTheDocument();
    fireEvent.click(rows[1]!);
    expect(screen.queryByRole('article', { name: 'Battle report r-1' })).not.toBeInTheDocument();
    expect(screen.getByRole('article', { name: 'Battle report r-2' })).toBeInTheDocument();

    fireEvent.change(screen.getByLabelText('Mode'), { target: { value: 'tutorial' } });
    await settle();
    expect(screen.getByRole('article', { name: 'Battle report r-2' })).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Mode'), { target: { value: 'assault' } });
    expect(await screen.findByText('You have no completed single-player reports for this mode yet.')).toBeInTheDocument();
    expect(service.paths()).toHaveLength(3);
  });

  it('opens a listed summary into the battle report fetched for its match, once', async () => {
    const service = fakeService({
      'GET /single-player/matches/history?mode=campaign&userId=u-1&limit=25': { body: [run({ matchId: 'm-1' })] },
      'GET /single-player/matches/history?mode=campaign&userId=u-1&matchId=m-1&limit=1': {
        body: [
          run({
            matchId: 'm-1',
            purchases: [purchase('Archer', 300)],
            rounds: [
              { round: 1, winnerTeam: 0, winReason: 'army_destroyed', durationSeconds: 80, scoreAfterRound: { team0: 1, team1: 0 } },
            ],
          }),
        ],
      },
    });
    render(<MatchHistoryScreen factions={factions} userId="u-1" records={serviceRecords()} />);
    const [row] = await screen.findAllByRole('button', { expanded: false });
    fireEvent.click(row!);
    expect(screen.getByText('Loading battle report...')).toBeInTheDocument();
    expect(await screen.findByText('Round 1')).toBeInTheDocument();
    fireEvent.click(row!);
    fireEvent.click(row!);
    expect(screen.getByText('Round 1')).toBeInTheDocument();
    expect(service.paths()).toHaveLength(2);
  });

  it('a failed load shows in its own error line', async () => {
    fakeService({
      'GET /single-player/matches/history?mode=campaign&userId=u-1&limit=25': { status: 500, statusText: 'Internal Server Error', raw: '' },
    });
    render(<MatchHistoryScreen factions={factions} userId="u-1" records={serviceRecords()} />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Internal Server Error');
  });
});

describe('match history of multiplayer and ranked matches', () => {
  const played = (id: string, extra: Partial<PlayedMatch> = {}): PlayedMatch => ({
    id,
    status: 'completed',
    kind: 'lobby',
    mapId: 'stone-crossing',
    participants,
    winnerTeam: 0,
    completedAt: '2026-03-01T12:00:00.000Z',
    finalScore: { team0: 3, team1: 1 },
    durationSeconds: 400,
    rewards: { crownsEarned: 250, questRewards: [{ title: 'Seasoned Commander', rewardCurrency: 150 }], ratingChange: null },
    ...extra,
  });
  const showMode = async (label: string) => {
    render(<MatchHistoryScreen factions={factions} userId="u-1" records={serviceRecords()} />);
    await screen.findByText('You have no completed single-player reports for this mode yet.');
    fireEvent.change(screen.getByLabelText('Mode'), { target: { value: label } });
  };

  it('lists the multiplayer matches with teams, factions, outcome and crowns, and opens one into its post-game summary once', async () => {
    const service = fakeService({
      'GET /single-player/matches/history?mode=campaign&userId=u-1&limit=25': { body: [] },
      'GET /me/matches?kind=lobby&limit=25': { body: [played('m-1'), played('m-2', { winnerTeam: 1, rewards: null })] },
      'GET /matches/m-1': {
        body: record({
          winnerTeam: 0,
          rewards: { crownsEarned: 250, questRewards: [{ title: 'Seasoned Commander', rewardCurrency: 150 }], ratingChange: null },
        }),
      },
    });
    await showMode('lobby');
    const rows = await screen.findAllByRole('button', { expanded: false });
    expect(rows.map((row) => row.textContent?.replace(/Mar.*$/, ''))).toEqual([
      'Ann vs ComputerDwarves vs UndeadVictory +250',
      'Ann vs ComputerDwarves vs UndeadDefeat +0',
    ]);
    fireEvent.click(rows[0]!);
    expect(screen.getByText('Loading match results...')).toBeInTheDocument();
    const summary = within((await screen.findByRole('heading', { name: 'Team A Wins' })).closest('.postgame') as HTMLElement);
    expect(summary.getByText('Victory')).toBeInTheDocument();
    expect(summary.getByText('Crowns earned').nextElementSibling).toHaveTextContent('+250');
    expect(summary.getByText('Quest rewards').nextElementSibling).toHaveTextContent('Seasoned Commander +150');
    expect(summary.queryByText('Wallet')).not.toBeInTheDocument();
    expect(summary.queryByRole('button')).not.toBeInTheDocument();
    fireEvent.click(rows[0]!);
    fireEvent.click(rows[0]!);
    expect(screen.getByRole('heading', { name: 'Team A Wins' })).toBeInTheDocument();
    expect(service.paths().filter((path) => path === 'GET /matches/m-1')).toHaveLength(1);
  });

  it('a ranked row shows its rating change; a full page offers older matches, asked after the last one', async () => {
    const page = Array.from({ length: 25 }, (_, i) =>
      played(`r-${i}`, {
        kind: 'ranked',
        queueId: 'ranked_1v1_solo',
        rewards: { crownsEarned: 200, questRewards: [], ratingChange: { queueId: 'ranked_1v1_solo', elo: 16, adjustedElo: 0 } },
      }),
    );
    fakeService({
      'GET /single-player/matches/history?mode=campaign&userId=u-1&limit=25': { body: [] },
      'GET /me/matches?kind=ranked&limit=25': { body: page },
      'GET /me/matches?kind=ranked&limit=25&before=r-24': { body: [played('r-old', { kind: 'ranked', winnerTeam: 1, rewards: null })] },
    });
    await showMode('ranked');
    // Plain selectors: role queries over 25 rows are slow on a busy machine.
    const rows = () => [...document.querySelectorAll('.run-row-button')];
    fireEvent.click(await screen.findByText('Show older matches'));
    expect(rows()).toHaveLength(25);
    expect(rows()[0]).toHaveTextContent('Victory · +16');
    await waitFor(() => expect(rows()).toHaveLength(26));
    expect(rows()[25]).toHaveTextContent('Defeat');
    expect(screen.queryByText('Show older matches')).not.toBeInTheDocument();
  });

  it('tells when there are none, and shows a failed load in its own error line', async () => {
    const service = fakeService({
      'GET /single-player/matches/history?mode=campaign&userId=u-1&limit=25': { body: [] },
      'GET /me/matches?kind=ranked&limit=25': { body: [] },
      'GET /me/matches?kind=lobby&limit=25': { status: 400, body: { error: 'Invalid query: kind: bad' } },
    });
    await showMode('ranked');
    expect(await screen.findByText('You have no completed ranked matches yet.')).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Mode'), { target: { value: 'lobby' } });
    expect(await screen.findByRole('alert')).toHaveTextContent('Invalid query: kind: bad');
    expect(screen.queryByText('You have no completed multiplayer matches yet.')).not.toBeInTheDocument();
    expect(service.paths()).toContain('GET /me/matches?kind=lobby&limit=25');
  });
});
