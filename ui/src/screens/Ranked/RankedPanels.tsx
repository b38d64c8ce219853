import { Lock, ShieldAlert, ShoppingCart } from 'lucide-react';
import { RankedQueues, summaryRating } from '../../model/ranked';
import { unlockStatusText } from '../../model/progression';
import type { PlayerProfile } from '../../model/records';

// One row: tier and queue, rating, record; for a player who may queue.
export function RankedSummaryPanel({ profile }: { profile: PlayerProfile }) {
  const rating = summaryRating(profile);
  const queue = RankedQueues.find((entry) => entry.id === (rating?.queueId ?? RankedQueues[0]?.id));
  const value = rating ? (rating.queueId === 'ranked_1v1_solo' ? rating.elo : rating.adjustedElo) : 1000;
  return (
    <section className="panel ranked-summary" aria-label="Ranked summary">
      <div className="summary-cell">
        <strong>{rating?.visibleTier || 'Bronze'}</strong>
        <span className="muted">{queue?.label ?? 'Ranked Duel'}</span>
      </div>
      <div className="summary-cell">
        <span className="muted">{queue?.rating ?? 'Elo'}</span>
        <strong>{value}</strong>
      </div>
      <div className="summary-cell">
        <span className="muted">Record</span>
        <strong>{rating ? `${rating.wins}-${rating.losses}` : '0-0'}</strong>
      </div>
    </section>
  );
}

// What still stands between the player and ranked: faction access and each locked queue.
export function RankedRequirementsPanel({ profile, openShop }: { profile: PlayerProfile; openShop: () => void }) {
  const progression = profile.progression;
  const required = progression.rankedRequiredFactionAccess ?? 3;
  const accessible = progression.accessibleFactionCount ?? 0;
  const locked = RankedQueues.filter((queue) => !progression.unlocks?.ranked?.[queue.id]?.unlocked);
  return (
    <section className="panel ranked-requirements" aria-labelledby="ranked-requirements-heading">
      <div className="requirements-intro">
        <h2 id="ranked-requirements-heading">
          <ShieldAlert size={20} aria-hidden="true" /> Not ready for ranked yet
        </h2>
        <p className="muted">Complete the locked requirements below, then come back here to queue.</p>
      </div>
      <div className="requirement-blocks">
        {accessible < required && (
          <div className="requirement-block">
            <h3>Faction access</h3>
            <p>
              {accessible}/{required} ranked factions available
            </p>
            <button type="button" className="primary" onClick={openShop}>
              <ShoppingCart size={16} aria-hidden="true" /> Open Shop
            </button>
          </div>
        )}
        {locked.map((queue) => (
          <div className="requirement-block" key={queue.id}>
            <h3>
              <Lock size={14} aria-hidden="true" /> {queue.label}
            </h3>
            <p>{unlockStatusText(progression.unlocks?.ranked?.[queue.id])}</p>
          </div>
        ))}
      </div>
    </section>
  );
}
