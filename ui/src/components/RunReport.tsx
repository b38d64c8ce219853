import type { CSSProperties } from 'react';
import { Clock, Coins, Crosshair, Map as MapIcon, Shield, Swords } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import { factionLabel, factionLore } from '../model/factions';
import type { Faction, SinglePlayerRun } from '../model/records';
import {
  formatDuration,
  playerPurchases,
  roundPurchaseSummary,
  roundStatsSummary,
  spendBarWidth,
  tallyUnitPurchases,
  winReasonText,
} from '../model/report';
import './RunReport.css';

function MetaTile({ icon: Icon, label, value }: { icon: LucideIcon; label: string; value: string | number }) {
  return (
    <div className="meta-tile">
      <Icon size={16} aria-hidden="true" />
      <span className="muted">{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

// The battle report of one single-player run: who fought whom, where the gold went, round by round.
export function RunReport({ run, factions }: { run: SinglePlayerRun; factions: readonly Faction[] }) {
  const player = factions.find((faction) => faction.id === run.playerFactionId);
  const enemy = run.enemyFactionId ? factions.find((faction) => faction.id === run.enemyFactionId) : undefined;
  const lore = player ? factionLore(player) : undefined;
  const mine = playerPurchases(run);
  const tallies = tallyUnitPurchases(mine);
  const largest = tallies[0]?.gold ?? 0;
  const upgrades = mine.filter((purchase) => purchase.type === 'tech' || purchase.type === 'armory').length;
  const units = tallies.reduce((sum, entry) => sum + entry.count, 0);
  const rounds = run.rounds ?? [];
  const score = run.finalScore ? `${run.finalScore.team0}-${run.finalScore.team1}` : '-';

  return (
    <article
      className="run-report"
      aria-label={`Battle report ${run.id}`}
      style={{ '--run-accent': lore?.accent ?? '#74b087' } as CSSProperties}
    >
      <header className="run-splash">
        <div className="run-splash-text">
          <span className={`run-badge${run.won ? ' won' : ''}`}>{run.won ? 'Victory' : 'Run ended'}</span>
          <h3>{player?.name ?? run.playerFactionId}</h3>
          <p>
            {lore?.tagline ?? 'Single-player battle report'} against {enemy?.name ?? 'the enemy'} on {run.mapId}.
          </p>
        </div>
        <div className="run-portraits" aria-hidden="true">
          {(lore?.units ?? []).slice(0, 3).map((unit) =>
            unit.image ? (
              <img key={unit.name} src={unit.image} alt="" loading="lazy" />
            ) : (
              <span key={unit.name} className="portrait-tile">
                {unit.name.charAt(0)}
              </span>
            ),
          )}
        </div>
      </header>

      <div className="meta-tiles">
        <MetaTile icon={Shield} label="Civ" value={factionLabel(factions, run.playerFactionId)} />
        <MetaTile icon={Swords} label="Enemy" value={run.enemyFactionId ? factionLabel(factions, run.enemyFactionId) : '-'} />
        <MetaTile icon={MapIcon} label="Map" value={run.mapId} />
        <MetaTile icon={Crosshair} label="Score" value={score} />
        <MetaTile icon={Clock} label="Duration" value={formatDuration(run.durationSeconds)} />
        <MetaTile icon={Coins} label="Final gold" value={run.finalGold} />
      </div>

      <section className="spend-board" aria-label="Army investment">
        <span className="caption">Army investment</span>
        <strong>{run.goldSpent} gold spent</strong>
        <small className="muted">
          {upgrades} upgrades bought · {units} units trained
        </small>
        {tallies.length === 0 ? (
          <p className="muted">No unit purchases recorded.</p>
        ) : (
          <ul className="spend-bars">
            {tallies.map((entry) => (
              <li key={entry.name}>
                <div className="spend-line">
                  <strong>{entry.name}</strong>
                  <span>
                    {entry.count}x · {entry.gold}g
                  </span>
                </div>
                <div className="spend-track" aria-hidden="true">
                  <div className="spend-bar" style={{ width: `${spendBarWidth(entry.gold, largest)}%` }} />
                </div>
              </li>
            ))}
          </ul>
        )}
      </section>

      <section className="run-rounds" aria-label="Rounds">
        {rounds.length === 0 ? (
          <p className="muted">Round report unavailable</p>
        ) : (
          rounds.map((round, index) => (
            <div className="run-round" key={index}>
              <div className="run-round-head">
                <strong>Round {round.round}</strong>
                <span className="muted">
                  {typeof round.winnerTeam === 'number' ? `Team ${round.winnerTeam + 1}` : 'No winner'} · {winReasonText(round.winReason)} ·{' '}
                  {formatDuration(round.durationSeconds)}
                </span>
                <strong>
                  {round.scoreAfterRound?.team0 ?? 0}-{round.scoreAfterRound?.team1 ?? 0}
                </strong>
              </div>
              <dl className="rows round-details">
                <dt>Units</dt>
                <dd>{roundPurchaseSummary(mine, round.round, ['unit'])}</dd>
                <dt>Upgrades</dt>
                <dd>{roundPurchaseSummary(mine, round.round, ['tech', 'armory'])}</dd>
                <dt>Stats</dt>
                <dd>{roundStatsSummary(run, round)}</dd>
              </dl>
            </div>
          ))
        )}
      </section>
    </article>
  );
}
