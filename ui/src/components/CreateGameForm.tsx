import { Users } from 'lucide-react';
import { useId, useState } from 'react';
import type { FormEvent } from 'react';
import type { NewLobby } from '../model/lobbies';
import { LobbyPrivacyOptions, LobbySizes, Maps, QuickCreateLobby } from '../model/play';
import type { PlayerProfile } from '../model/records';
import { lockedReason } from '../model/progression';
import './CreateGameForm.css';

export interface CreateGameFormProps {
  profile: PlayerProfile | null;
  createGame: (lobby: NewLobby) => Promise<void>;
  compact?: boolean;
}

export function CreateGameForm({ profile, createGame, compact = false }: CreateGameFormProps) {
  const [name, setName] = useState<string>(QuickCreateLobby.name);
  const [size, setSize] = useState(1);
  const [privacy, setPrivacy] = useState('public');
  const [mapId, setMapId] = useState(Maps[0]?.mapId ?? 'forest-basin');
  const [busy, setBusy] = useState(false);
  const id = useId();
  const locked = lockedReason(profile, size);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy || locked !== undefined) return;
    setBusy(true);
    try {
      await createGame({ name, size, privacy, mapId });
    } finally {
      setBusy(false);
    }
  }

  return (
    <form className={compact ? 'create-form compact' : 'create-form'} aria-label="Create game" onSubmit={(event) => void submit(event)}>
      <label className="field">
        <span>Game name</span>
        <input name="name" value={name} onChange={(event) => setName(event.target.value)} />
      </label>
      <div className="field-pair">
        <label className="field" htmlFor={`${id}-size`}>
          <span>Size</span>
          <select id={`${id}-size`} value={size} onChange={(event) => setSize(Number(event.target.value))}>
            {LobbySizes.map((option) => (
              <option key={option.size} value={option.size}>
                {option.label}
                {lockedReason(profile, option.size) !== undefined ? ' - locked' : ''}
              </option>
            ))}
          </select>
        </label>
        <label className="field" htmlFor={`${id}-privacy`}>
          <span>Privacy</span>
          <select id={`${id}-privacy`} value={privacy} onChange={(event) => setPrivacy(event.target.value)}>
            {LobbyPrivacyOptions.map((option) => (
              <option key={option.privacy} value={option.privacy}>
                {option.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <label className="field" htmlFor={`${id}-map`}>
        <span>Map</span>
        <select id={`${id}-map`} value={mapId} onChange={(event) => setMapId(event.target.value)}>
          {Maps.map((map) => (
            <option key={map.mapId} value={map.mapId}>
              {map.label}
            </option>
          ))}
        </select>
      </label>
      <button type="submit" className="primary wide" disabled={busy || locked !== undefined}>
        <Users size={16} aria-hidden="true" />
        {locked ?? 'Create Game'}
      </button>
    </form>
  );
}
