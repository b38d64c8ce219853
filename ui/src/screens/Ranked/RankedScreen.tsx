import { useEffect, useState } from 'react';
import { Search } from 'lucide-react';
import { activeQueueId, formatClock, formatDelta, isAdjustedQueue, RankedQueues } from '../../model/ranked';
import type { RankedActions, RankedLadderEntry, RankedSession } from '../../model/ranked';
import type { Faction, PlayerProfile } from '../../model/records';
import { failureText } from '../../model/failure';
import type { ViewId } from '../../model/navigation';
import type { ShowStatus } from '../../model/notice';
import type { RecordReaders } from '../../model/results';
import { RankedMatchPanel } from './RankedMatchPanel';
import type { RankedBusy } from './RankedMatchPanel';
import { RankedRequirementsPanel, RankedSummaryPanel } from './RankedPanels';
import './Ranked.css';

export interface RankedScreenProps {
  profile: PlayerProfile | null;
  factions: Faction[];
  showStatus: ShowStatus;
  openView: (view: ViewId) => void;
  // The queue is the shell's: it follows it on every view, and runs the actions so the queue bar can too.
  session: RankedSession | null;
  clock: number;
  busy: RankedBusy;
  rankedActions: RankedActions;
  records: RecordReaders;
}

export function RankedScreen({ profile, factions, showStatus, openView, session, clock, busy, rankedActions, records }: RankedScreenProps) {
  const [ladders, setLadders] = useState<Record<string, RankedLadderEntry[]>>({});
  // Without a profile there is no queue to show, whatever was polled before.
  const held = profile ? session : null;
  const [selectedFaction, setSelectedFaction] = useState('tidescale');

  // The three ladders, stored only when all answered.
  useEffect(() => {
    let current = true;
    Promise.all(RankedQueues.map((queue) => records.rankedLadder(queue.id))).then(
      (lists) => {
        if (current) setLadders(Object.fromEntries(RankedQueues.map((queue, index) => [queue.id, lists[index] ?? []])));
      },
      (failure: unknown) => {
        if (!current) return;
        setLadders({});
        showStatus(failureText(failure, 'Could not load ranked ladders'), 'failure');
      },
    );
    return () => {
      current = false;
    };
    // Loaded once per showing of the screen.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const match = held?.match ?? null;
  const join = (queueId: string) => void rankedActions.join(queueId);
  const leave = () => void rankedActions.leave();

  const eligible = Boolean(profile?.progression.rankedEligible);
  const active = activeQueueId(held);

  return (
    <div className="ranked-screen">
      <header className="ranked-header">
        <span className="caption">{eligible ? 'No team picking' : 'Ranked locked'}</span>
        <h2>Ranked Queues</h2>
        <p className="muted">
          {eligible ? 'Pick a queue and search for a ranked match.' : 'Finish the requirements below to unlock ranked matchmaking.'}
        </p>
      </header>

      {profile &&
        (eligible ? (
          <RankedSummaryPanel profile={profile} />
        ) : (
          <RankedRequirementsPanel profile={profile} openShop={() => openView('shop')} />
        ))}

      <div className="queue-cards">
        {RankedQueues.map((queue) => {
          const rating = profile?.ratings.find((entry) => entry.queueId === queue.id);
          const adjusted = isAdjustedQueue(queue.id);
          const lastChange = adjusted ? rating?.lastAdjustedDelta : rating?.lastDelta;
          const ladder = ladders[queue.id] ?? [];
          const isActive = active === queue.id;
          const unlock = profile?.progression.unlocks?.ranked?.[queue.id];
          const required = profile?.progression.rankedRequiredFactionAccess ?? 3;
          let label = 'Log in to queue';
          if (busy === queue.id) label = 'Queueing...';
          else if (profile) label = unlock?.unlocked ? 'Queue' : unlock?.reason || `Unlock ${required} factions`;
          const disabled = !profile || !unlock?.unlocked || (active !== '' && !isActive) || busy !== '';
          return (
            <section key={queue.id} className={`panel queue-card${isActive ? ' active' : ''}`} aria-labelledby={`queue-${queue.id}`}>
              <div className="queue-title">
                <strong id={`queue-${queue.id}`}>{queue.label}</strong>
                <span className="pill">{queue.partyRule}</span>
              </div>
              <p className="muted">{queue.description}</p>
              <dl className="rows queue-rows">
                <dt>{queue.rating}</dt>
                <dd>{rating ? (adjusted ? rating.adjustedElo : rating.elo) : 1000}</dd>
                <dt>Record</dt>
                <dd>{rating ? `${rating.wins}-${rating.losses}` : '0-0'}</dd>
                <dt>Tier</dt>
                <dd>{rating?.visibleTier || 'Bronze'}</dd>
                {typeof lastChange === 'number' && lastChange !== 0 && (
                  <>
                    <dt>Last match</dt>
                    <dd>{formatDelta(lastChange)}</dd>
                  </>
                )}
              </dl>
              {isActive && held?.ticket && (
                <div className="ranked-search" role="group" aria-label="Searching">
                  <strong>Searching</strong>
                  <span>{formatClock(clock - Date.parse(held.ticket.queuedAt))} in queue</span>
                  <span className="muted">Search Elo: {held.ticket.averageElo}</span>
                  <button type="button" disabled={busy === 'leave'} onClick={leave}>
                    Leave queue
                  </button>
                </div>
              )}
              {isActive && match && (
                <RankedMatchPanel
                  busy={busy}
                  clock={clock}
                  factions={factions}
                  match={match}
                  profile={profile}
                  selectedFaction={selectedFaction}
                  setSelectedFaction={setSelectedFaction}
                  accept={() => void rankedActions.accept()}
                  lockFaction={() => void rankedActions.lockFaction(selectedFaction)}
                  launch={() => void rankedActions.launch()}
                />
              )}
              {!isActive && (
                <button
                  type="button"
                  className="primary queue-button"
                  // Three cards each offer "Queue": the name says which queue.
                  aria-label={label === 'Queue' ? `Queue for ${queue.label}` : undefined}
                  disabled={disabled}
                  onClick={() => join(queue.id)}
                >
                  <Search size={16} aria-hidden="true" /> {label}
                </button>
              )}
              {/* Below the card's action, so the search and the match steps stay in view on a short window. */}
              <table className="mini-ladder" aria-label={`${queue.label} ladder`}>
                <tbody>
                  {ladder.length === 0 ? (
                    <tr>
                      <td>-</td>
                      <td>No ranked games yet</td>
                      <td>-</td>
                    </tr>
                  ) : (
                    ladder.map((entry) => (
                      <tr key={`${entry.rank}-${entry.userId}`} className={entry.userId === profile?.id ? 'mine' : undefined}>
                        <td>#{entry.rank}</td>
                        <td>{entry.displayName}</td>
                        <td>{entry.ladderElo}</td>
                      </tr>
                    ))
                  )}
                </tbody>
              </table>
            </section>
          );
        })}
      </div>
    </div>
  );
}
