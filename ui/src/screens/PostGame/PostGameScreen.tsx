import type { ReactNode } from 'react';
import { Play, Swords, Trophy } from 'lucide-react';
import { factionIndexForId, factionLabel } from '../../model/factions';
import { formatDuration, winReasonText } from '../../model/report';
import { matchOutcome, questRewardText, ratingChangeText, teamName, winningTeam } from '../../model/results';
import { CampaignStages } from '../../model/singlePlayer';
import type { Faction, MatchRecord, ProgressionDelta } from '../../model/records';
import type { LaunchSinglePlayer, SinglePlayerLaunchMode } from '../../model/launch';
import type { ViewId } from '../../model/navigation';
import './PostGame.css';

export interface PostGameScreenProps {
  lastMatch: MatchRecord | null;
  factions: Faction[];
  userId: string;
  progressionDelta: ProgressionDelta | null;
  openView: (view: ViewId) => void;
  launchSinglePlayer: LaunchSinglePlayer;
  singlePlayerLaunching: boolean;
}

const ZeroTotals = { kills: 0, deaths: 0, damageDealt: 0, damageTaken: 0, unitsSpawned: 0, purchases: 0, goldSpent: 0, finalGold: 0 };

// Results of the match the watcher saw complete: winner, score, crowns and quests, players and rounds.
export function PostGameScreen({
  lastMatch: match,
  factions,
  userId,
  progressionDelta: delta,
  openView,
  launchSinglePlayer,
  singlePlayerLaunching,
}: PostGameScreenProps) {
  if (!match) {
    return (
      <section className="panel postgame-empty" aria-labelledby="postgame-empty-heading">
        <span className="caption">Post game</span>
        <h2 id="postgame-empty-heading">No completed match loaded</h2>
        <div className="button-row">
          <button type="button" className="primary" onClick={() => openView('korva')}>
            <Swords size={16} aria-hidden="true" /> Back To Korva
          </button>
        </div>
      </section>
    );
  }

  const participants = match.participants ?? [];
  const mySide =
    participants.find((entry) => entry.userId === userId && entry.team === 0) ?? participants.find((entry) => entry.team === 0);
  const opponent = participants.find((entry) => entry.team === 1);
  const singlePlayer = match.kind === 'singleplayer';
  const ranked = match.kind === 'ranked';
  const lost = typeof match.winnerTeam === 'number' && mySide !== undefined && match.winnerTeam !== mySide.team;
  const offerPlayAgain = singlePlayer && lost;
  const againMode: SinglePlayerLaunchMode = match.singlePlayerMode === 'tutorial' ? 'tutorial' : 'campaign';

  const playAgain = () => {
    if (!mySide || !opponent) return;
    const playerIndex = factionIndexForId(factions, mySide.factionId, 4);
    const enemyIndex = factionIndexForId(factions, opponent.factionId, 0);
    openView(againMode === 'tutorial' ? 'tutorial' : 'singleplayer');
    void launchSinglePlayer(playerIndex, againMode === 'tutorial' ? enemyIndex : CampaignStages[0], againMode);
  };
  // Back to where the match was started from.
  const back: { view: ViewId; label: string } = singlePlayer
    ? { view: 'singleplayer', label: 'Back To Single Player' }
    : ranked
      ? { view: 'ranked', label: 'Back To Ranked' }
      : { view: 'korva', label: 'Back To Korva' };

  return (
    <MatchSummary match={match} factions={factions} userId={userId} progressionDelta={delta}>
      {offerPlayAgain && (
        <button type="button" className="primary" disabled={singlePlayerLaunching} onClick={playAgain}>
          <Play size={16} aria-hidden="true" /> {singlePlayerLaunching ? 'Launching...' : 'Play Again'}
        </button>
      )}
      <button type="button" onClick={() => openView(back.view)}>
        <Swords size={16} aria-hidden="true" /> {back.label}
      </button>
    </MatchSummary>
  );
}

export interface MatchSummaryProps {
  match: MatchRecord;
  factions: Faction[];
  userId: string;
  // The profile's change over the match; none while it is being checked, and never in the history.
  progressionDelta: ProgressionDelta | null;
  // Opened from the history: what the match paid comes from its record alone.
  fromHistory?: boolean;
  // The hero's buttons.
  children?: ReactNode;
}

// One completed match: winner and the player's own outcome, score, crowns and quests, players and rounds.
export function MatchSummary({ match, factions, userId, progressionDelta: delta, fromHistory = false, children }: MatchSummaryProps) {
  const report = match.report ?? null;
  const players = report?.players?.length
    ? report.players
    : (match.participants ?? []).map((participant) => ({ ...participant, totals: ZeroTotals }));
  const winner = winningTeam(match) ?? 0;
  const outcome = matchOutcome(match, userId);
  const rounds = report?.rounds ?? [];
  const rewards = match.rewards ?? null;
  // The record's own rewards are this match's alone; the profile delta also counts whatever else changed since.
  const crowns = rewards ? `+${rewards.crownsEarned}` : delta ? `+${delta.currencyEarned}` : fromHistory ? '-' : 'Checking...';
  const quests = rewards ? rewards.questRewards.map(questRewardText) : (delta?.completedQuests ?? []);
  const rating = rewards?.ratingChange ?? null;

  return (
    <div className="postgame">
      <section className="panel postgame-hero" aria-labelledby={`postgame-heading-${match.id}`}>
        <div className="postgame-hero-text">
          <span className="caption">Match complete</span>
          <div className="postgame-title">
            <h2 id={`postgame-heading-${match.id}`}>
              <Trophy size={24} aria-hidden="true" /> {teamName(winner)} Wins
            </h2>
            {outcome && <span className={`outcome-badge ${outcome === 'Victory' ? 'won' : 'lost'}`}>{outcome}</span>}
          </div>
          <p className="muted">
            {match.mapId} · {match.kind} · {formatDuration(report?.durationSeconds)}
          </p>
        </div>
        <div className="score-line" aria-label="Final score">
          <strong>{report?.finalScore?.team0 ?? '-'}</strong>
          <span>{teamName(0)}</span>
          <span className="caption">Final</span>
          <span>{teamName(1)}</span>
          <strong>{report?.finalScore?.team1 ?? '-'}</strong>
        </div>
        {children && <div className="button-row">{children}</div>}
      </section>

      <div className="postgame-grid">
        <section className="panel" aria-labelledby={`progression-heading-${match.id}`}>
          <h2 id={`progression-heading-${match.id}`}>Progression</h2>
          <dl className="rows">
            <dt>Crowns earned</dt>
            <dd>{crowns}</dd>
            {!fromHistory && (
              <>
                <dt>Wallet</dt>
                <dd>{delta ? `${delta.wallet} crowns` : '-'}</dd>
              </>
            )}
            <dt>Quest rewards</dt>
            <dd>{quests.length > 0 ? quests.join(', ') : 'None this match'}</dd>
            {(rating || match.kind === 'ranked') && (
              <>
                <dt>Rating change</dt>
                <dd>{rating ? ratingChangeText(rating) : '-'}</dd>
              </>
            )}
          </dl>
        </section>

        <section className="panel" aria-labelledby={`players-heading-${match.id}`}>
          <h2 id={`players-heading-${match.id}`}>Players</h2>
          <ul className="postgame-list">
            {players.map((player, index) => (
              <li key={`${player.userId}-${index}`}>
                <strong>{player.displayName}</strong>
                <span>{teamName(Number(player.team))}</span>
                <span className="muted">{factionLabel(factions, player.factionId)}</span>
                <span>
                  {player.totals?.kills ?? 0}/{player.totals?.deaths ?? 0} K/D
                </span>
                <span>{Math.round(player.totals?.damageDealt ?? 0)} dmg</span>
              </li>
            ))}
          </ul>
        </section>

        <section className="panel postgame-rounds" aria-labelledby={`rounds-heading-${match.id}`}>
          <h2 id={`rounds-heading-${match.id}`}>Rounds</h2>
          {rounds.length === 0 ? (
            <p className="muted">Round report unavailable</p>
          ) : (
            <ul className="postgame-list">
              {rounds.map((round, index) => (
                <li key={index}>
                  <strong>Round {round.round}</strong>
                  <span>{typeof round.winnerTeam === 'number' ? teamName(round.winnerTeam) : 'No winner'}</span>
                  <span className="muted">{winReasonText(round.winReason)}</span>
                  <span>
                    {round.scoreAfterRound?.team0 ?? 0}-{round.scoreAfterRound?.team1 ?? 0}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </div>
  );
}
