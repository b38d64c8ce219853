import { Play, Swords, Trophy } from 'lucide-react';
import { factionIndexForId, factionLabel } from '../../model/factions';
import { formatDuration, winReasonText } from '../../model/report';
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

  const report = match.report ?? null;
  const players = report?.players?.length
    ? report.players
    : (match.participants ?? []).map((participant) => ({ ...participant, totals: ZeroTotals }));
  const participants = match.participants ?? [];
  const mySide =
    participants.find((entry) => entry.userId === userId && entry.team === 0) ?? participants.find((entry) => entry.team === 0);
  const opponent = participants.find((entry) => entry.team === 1);
  const singlePlayer = match.kind === 'singleplayer';
  const lost = typeof match.winnerTeam === 'number' && mySide !== undefined && match.winnerTeam !== mySide.team;
  const offerPlayAgain = singlePlayer && lost;
  const againMode: SinglePlayerLaunchMode = match.singlePlayerMode === 'tutorial' ? 'tutorial' : 'campaign';
  const winner =
    (typeof match.winnerTeam === 'number' ? match.winnerTeam : typeof report?.winnerTeam === 'number' ? report.winnerTeam : 0) + 1;
  const rounds = report?.rounds ?? [];

  const playAgain = () => {
    if (!mySide || !opponent) return;
    const playerIndex = factionIndexForId(factions, mySide.factionId, 4);
    const enemyIndex = factionIndexForId(factions, opponent.factionId, 0);
    openView(againMode === 'tutorial' ? 'tutorial' : 'singleplayer');
    void launchSinglePlayer(playerIndex, againMode === 'tutorial' ? enemyIndex : CampaignStages[0], againMode);
  };

  return (
    <div className="postgame">
      <section className="panel postgame-hero" aria-labelledby="postgame-heading">
        <div className="postgame-hero-text">
          <span className="caption">Match complete</span>
          <h2 id="postgame-heading">
            <Trophy size={24} aria-hidden="true" /> Team {winner} Wins
          </h2>
          <p className="muted">
            {match.mapId} · {match.kind} · {formatDuration(report?.durationSeconds)}
          </p>
        </div>
        <div className="score-line" aria-label="Final score">
          <strong>{report?.finalScore?.team0 ?? '-'}</strong>
          <span>Team 1</span>
          <span className="caption">Final</span>
          <span>Team 2</span>
          <strong>{report?.finalScore?.team1 ?? '-'}</strong>
        </div>
        <div className="button-row">
          {offerPlayAgain && (
            <button type="button" className="primary" disabled={singlePlayerLaunching} onClick={playAgain}>
              <Play size={16} aria-hidden="true" /> {singlePlayerLaunching ? 'Launching...' : 'Play Again'}
            </button>
          )}
          <button type="button" onClick={() => openView(singlePlayer ? 'singleplayer' : 'korva')}>
            <Swords size={16} aria-hidden="true" /> {singlePlayer ? 'Back To Single Player' : 'Back To Korva'}
          </button>
        </div>
      </section>

      <div className="postgame-grid">
        <section className="panel" aria-labelledby="progression-heading">
          <h2 id="progression-heading">Progression</h2>
          <dl className="rows">
            <dt>Crowns earned</dt>
            <dd>{delta ? `+${delta.currencyEarned}` : 'Checking...'}</dd>
            <dt>Wallet</dt>
            <dd>{delta ? `${delta.wallet} crowns` : '-'}</dd>
            <dt>Quest rewards</dt>
            <dd>{delta && delta.completedQuests.length > 0 ? delta.completedQuests.join(', ') : 'None this match'}</dd>
          </dl>
        </section>

        <section className="panel" aria-labelledby="players-heading">
          <h2 id="players-heading">Players</h2>
          <ul className="postgame-list">
            {players.map((player, index) => (
              <li key={`${player.userId}-${index}`}>
                <strong>{player.displayName}</strong>
                <span>Team {Number(player.team) + 1}</span>
                <span className="muted">{factionLabel(factions, player.factionId)}</span>
                <span>
                  {player.totals?.kills ?? 0}/{player.totals?.deaths ?? 0} K/D
                </span>
                <span>{Math.round(player.totals?.damageDealt ?? 0)} dmg</span>
              </li>
            ))}
          </ul>
        </section>

        <section className="panel postgame-rounds" aria-labelledby="rounds-heading">
          <h2 id="rounds-heading">Rounds</h2>
          {rounds.length === 0 ? (
            <p className="muted">Round report unavailable</p>
          ) : (
            <ul className="postgame-list">
              {rounds.map((round, index) => (
                <li key={index}>
                  <strong>Round {round.round}</strong>
                  <span>{typeof round.winnerTeam === 'number' ? `Team ${round.winnerTeam + 1}` : 'No winner'}</span>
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
