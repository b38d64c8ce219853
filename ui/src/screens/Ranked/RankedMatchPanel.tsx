import { Play, Shield } from 'lucide-react';
import { factionOptionLabel } from '../../model/factions';
import { formatTimeLeft } from '../../model/ranked';
import type { RankedMatch } from '../../model/ranked';
import type { Faction, PlayerProfile } from '../../model/records';

export type RankedBusy = '' | 'leave' | 'accept' | 'faction' | 'launch' | (string & {});

export interface RankedMatchPanelProps {
  busy: RankedBusy;
  clock: number;
  factions: readonly Faction[];
  match: RankedMatch;
  profile: PlayerProfile | null;
  selectedFaction: string;
  setSelectedFaction: (factionId: string) => void;
  accept: () => void;
  lockFaction: () => void;
  launch: () => void;
}

// The found match, phase by phase: accept, faction lock, launch; anything else is a canceled match.
export function RankedMatchPanel(props: RankedMatchPanelProps) {
  const { busy, clock, factions, match, profile, selectedFaction } = props;
  const me = profile?.id ?? '';
  const accepted = Boolean(me) && (match.acceptedUserIds ?? []).includes(me);
  const selections = match.factionSelections ?? {};
  const locked = Boolean(me) && Boolean(selections[me]);
  const players = (match.teamA?.length ?? 0) + (match.teamB?.length ?? 0);

  if (match.status === 'accepting') {
    return (
      <div className="ranked-match" role="group" aria-label="Ranked match">
        <strong>Match found</strong>
        <span>
          {(match.acceptedUserIds ?? []).length}/{players} accepted
        </span>
        <span className="muted">{formatTimeLeft(match.acceptExpiresAt, clock)} to accept</span>
        <button type="button" className="primary" disabled={accepted || busy === 'accept'} onClick={props.accept}>
          <Shield size={16} aria-hidden="true" /> {accepted ? 'Accepted' : 'Accept'}
        </button>
      </div>
    );
  }
  if (match.status === 'faction_select') {
    return (
      <div className="ranked-match" role="group" aria-label="Ranked match">
        <strong>Faction select</strong>
        <span>
          {Object.keys(selections).length}/{players} locked
        </span>
        <span className="muted">{formatTimeLeft(match.factionSelectExpiresAt, clock)} to lock</span>
        <label className="field">
          <span>Ranked faction</span>
          <select value={selectedFaction} disabled={locked} onChange={(event) => props.setSelectedFaction(event.target.value)}>
            {factions.map((faction) => (
              <option key={faction.id} value={faction.id} disabled={Boolean(faction.access) && !faction.access?.accessible}>
                {factionOptionLabel(faction)}
              </option>
            ))}
          </select>
        </label>
        <button type="button" className="primary" disabled={locked || busy === 'faction'} onClick={props.lockFaction}>
          {locked ? 'Locked' : 'Lock faction'}
        </button>
      </div>
    );
  }
  if (match.status === 'launch_ready') {
    return (
      <div className="ranked-match" role="group" aria-label="Ranked match">
        <strong>Ready to launch</strong>
        <span>{match.matchId ? `Match ${match.matchId}` : 'Server reservation pending'}</span>
        <button type="button" className="primary" disabled={busy === 'launch'} onClick={props.launch}>
          <Play size={16} aria-hidden="true" /> {busy === 'launch' ? 'Launching...' : 'Launch ranked'}
        </button>
      </div>
    );
  }
  return (
    <div className="ranked-match canceled" role="group" aria-label="Ranked match">
      <strong>Canceled</strong>
      <span>{match.cancelReason || 'Match canceled'}</span>
    </div>
  );
}
