import { Shield, X } from 'lucide-react';
import { formatClock, formatTimeLeft, queueLabel } from '../model/ranked';
import type { RankedSession } from '../model/ranked';
import type { ViewId } from '../model/navigation';
import type { RankedActions } from '../model/ranked';

export interface RankedBarProps {
  session: RankedSession;
  clock: number;
  busy: string;
  userId: string;
  actions: RankedActions;
  openView: (view: ViewId) => void;
}

// The ranked queue on every screen: the search and its time, or the found match with its countdown and Accept;
// the later phases lead to the Ranked view, where the faction is chosen.
export function RankedBar({ session, clock, busy, userId, actions, openView }: RankedBarProps) {
  const { ticket, match } = session;
  const openRanked = (
    <button type="button" onClick={() => openView('ranked')}>
      <Shield size={16} aria-hidden="true" /> Open Ranked
    </button>
  );
  let content;
  if (match?.status === 'accepting') {
    const accepted = (match.acceptedUserIds ?? []).includes(userId);
    const players = (match.teamA?.length ?? 0) + (match.teamB?.length ?? 0);
    content = (
      <>
        <strong>Match found</strong>
        <span>{queueLabel(match.queueId)}</span>
        <span>
          {(match.acceptedUserIds ?? []).length}/{players} accepted
        </span>
        <span className="muted">{formatTimeLeft(match.acceptExpiresAt, clock)} to accept</span>
        <button type="button" className="primary" disabled={accepted || busy === 'accept'} onClick={() => void actions.accept()}>
          <Shield size={16} aria-hidden="true" /> {accepted ? 'Accepted' : 'Accept'}
        </button>
      </>
    );
  } else if (match?.status === 'faction_select') {
    content = (
      <>
        <strong>Faction select</strong>
        <span>{queueLabel(match.queueId)}</span>
        <span className="muted">{formatTimeLeft(match.factionSelectExpiresAt, clock)} to lock</span>
        {openRanked}
      </>
    );
  } else if (match?.status === 'launch_ready') {
    content = (
      <>
        <strong>Ready to launch</strong>
        <span>{queueLabel(match.queueId)}</span>
        {openRanked}
      </>
    );
  } else if (ticket) {
    content = (
      <>
        <strong>Searching</strong>
        <span>{queueLabel(ticket.queueId)}</span>
        <span>{formatClock(clock - Date.parse(ticket.queuedAt))} in queue</span>
        <button type="button" disabled={busy === 'leave'} onClick={() => void actions.leave()}>
          <X size={16} aria-hidden="true" /> Leave queue
        </button>
      </>
    );
  } else {
    return null;
  }
  return (
    <section className={`ranked-bar${match?.status === 'accepting' ? ' found' : ''}`} aria-label="Ranked queue">
      {content}
    </section>
  );
}
