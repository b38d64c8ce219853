import { useRef, useState } from 'react';
import { factionOptionLabel } from '../../model/factions';
import type { Faction } from '../../model/records';

export const ChooseFactionText = 'Choose a faction';

// Keys that step a closed select through its options; each step only moves the draft.
const SteppingKeys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown']);

export interface FactionSelectProps {
  // The member's faction, or null while they have none.
  value: string | null;
  factions: readonly Faction[];
  choose: (factionId: string) => Promise<void>;
}

// One deliberate choice sends one request: a pick from the open list sends at once; arrow keys and typing on
// the closed select only move the draft, which is sent with Enter or when the focus leaves.
export function FactionSelect({ value, factions, choose }: FactionSelectProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const [pending, setPending] = useState(false);
  const stepping = useRef(false);

  const send = async (factionId: string | null) => {
    if (factionId === null || factionId === '' || pending) return;
    if (factionId === value) {
      setDraft(null);
      return;
    }
    setPending(true);
    try {
      await choose(factionId);
    } finally {
      setPending(false);
      // The reloaded lobby says what holds now.
      setDraft(null);
    }
  };

  return (
    <select
      value={draft ?? value ?? ''}
      aria-busy={pending || undefined}
      onPointerDown={() => {
        stepping.current = false;
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          stepping.current = false;
          void send(draft);
        } else if (SteppingKeys.has(event.key) || event.key.length === 1) {
          stepping.current = true;
        }
      }}
      onChange={(event) => {
        const next = event.target.value;
        setDraft(next);
        if (!stepping.current) void send(next);
      }}
      onBlur={() => {
        stepping.current = false;
        void send(draft);
      }}
    >
      {value === null && (
        <option value="" disabled>
          {ChooseFactionText}
        </option>
      )}
      {factions.map((faction) => (
        <option key={faction.id} value={faction.id} disabled={Boolean(faction.access && !faction.access.accessible)}>
          {faction.index} - {factionOptionLabel(faction)}
        </option>
      ))}
    </select>
  );
}
