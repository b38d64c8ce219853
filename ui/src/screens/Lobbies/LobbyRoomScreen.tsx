import { Gamepad2, Play, RefreshCw, RotateCcw, Trophy } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { focusFellToBody } from '../../components/focus';
import heroArt from '../../assets/korva-hero.png';
import { BusyButton } from '../../components/BusyButton';
import { StatusPill } from '../../components/StatusPill';
import { factionLabel, factionOptionLabel } from '../../model/factions';
import type { Faction, Lobby, PlayerProfile } from '../../model/records';
import { withDefaultPort } from '../../shell/hostEndpoint';
import type { ViewId } from '../../shell/navigation';
import { QuickCreateButton } from './QuickCreateButton';
import { TeamsPanel } from './TeamsPanel';
import { chooseFaction, join, markReady, refresh, relaunch, startMatch } from './lobbyActions';
import type { LaunchMultiplayer, LobbySetters } from './lobbyActions';
import './Lobbies.css';

export interface LobbyRoomProps {
  lobby: Lobby | undefined;
  userId: string;
  hostEndpoint: string;
  setHostEndpoint: (value: string) => void;
  setActiveLobbyId: (id: string) => void;
  setLobbies: (lobbies: Lobby[]) => void;
  setStatus: (text: string) => void;
  setView: (view: ViewId) => void;
  launchMultiplayer: LaunchMultiplayer;
  factions: Faction[];
  profile: PlayerProfile | null;
}

const DefaultLobbyFaction = 'tidescale';

export function LobbyRoomScreen(props: LobbyRoomProps) {
  const { lobby, userId, hostEndpoint, factions, profile, setActiveLobbyId, setLobbies, setStatus, setView } = props;
  const setters: LobbySetters = { setActiveLobbyId, setLobbies, setStatus, setView };
  const me = lobby?.members.find((member) => member.userId === userId);
  const role = me ? (me.isHost ? 'Host' : 'Client') : 'Spectator';
  const team = me?.team === 0 ? 'Team A' : me?.team === 1 ? 'Team B' : '-';
  const heading = useRef<HTMLHeadingElement>(null);

  // Joining or starting swaps the pressed button for other controls; keep the focus in the lobby panel.
  useEffect(() => {
    if (focusFellToBody()) heading.current?.focus();
  }, [lobby?.id, lobby?.status, me === undefined]);

  return (
    <div className="lobby-room">
      <section className="splash panel" style={{ backgroundImage: `url(${heroArt})` }}>
        <div className="splash-text">
          <span className="caption">Multiplayer</span>
          <h2>Host a duel in seconds.</h2>
          <p>Create a public 1v1 lobby on Forest Basin, invite friends, or refresh to pick up newly opened rooms.</p>
          <div className="button-row">
            <QuickCreateButton setters={setters} profile={profile} openRoom={false} primary />
            <BusyButton icon={RefreshCw} run={() => refresh(setters)}>
              Refresh
            </BusyButton>
          </div>
        </div>
      </section>

      <div className="room-grid">
        <section className="panel lobby-panel" aria-labelledby="lobby-room-heading">
          <div className="panel-head">
            <div>
              <span className="caption">Lobby room</span>
              <h2 id="lobby-room-heading" ref={heading} tabIndex={-1}>{lobby ? lobby.name : 'No lobby selected'}</h2>
            </div>
            <BusyButton icon={RefreshCw} run={() => refresh(setters)}>
              Refresh
            </BusyButton>
          </div>
          {lobby ? (
            <>
              <p className="lobby-line">
                <span>
                  {lobby.size}v{lobby.size} · {lobby.mapId}
                </span>
                <StatusPill status={lobby.status} />
              </p>
              <TeamsPanel lobby={lobby} factions={factions} />
              <LobbyActions {...props} lobby={lobby} setters={setters} />
            </>
          ) : (
            <div className="empty-state">
              <Gamepad2 size={32} aria-hidden="true" />
              <strong>No active lobby selected</strong>
              <p className="muted">
                Quick Create opens a public 1v1 lobby immediately. You can also browse custom rooms and join one that is still forming.
              </p>
              <div className="button-row">
                <QuickCreateButton setters={setters} profile={profile} openRoom={false} primary />
                <button type="button" onClick={() => setView('lobbies')}>
                  Browse Lobbies
                </button>
              </div>
            </div>
          )}
        </section>

        <section className="panel details-panel" aria-labelledby="launch-details-heading">
          <h2 id="launch-details-heading">Launch Details</h2>
          <dl className="rows">
            <dt>Your role</dt>
            <dd>{role}</dd>
            <dt>Your team</dt>
            <dd>{team}</dd>
            <dt>Faction</dt>
            <dd>{me?.factionId ? factionLabel(factions, me.factionId) : '-'}</dd>
            <dt>Endpoint</dt>
            <dd>{withDefaultPort(hostEndpoint)}</dd>
          </dl>
        </section>
      </div>
    </div>
  );
}

function LobbyActions({ lobby, userId, hostEndpoint, setHostEndpoint, factions, launchMultiplayer, setters }: LobbyRoomProps & { lobby: Lobby; setters: LobbySetters }) {
  const [pending, setPending] = useState(false);
  // The box shows the player's choice while it is sent; afterwards the reloaded lobby says what holds.
  const [readyChoice, setReadyChoice] = useState<boolean | null>(null);
  const me = lobby.members.find((member) => member.userId === userId);
  const isHost = Boolean(me?.isHost);
  const full = lobby.members.length === lobby.size * 2;

  const during = async (action: () => Promise<void>) => {
    setPending(true);
    try {
      await action();
    } finally {
      setPending(false);
      setReadyChoice(null);
    }
  };

  if (!me) {
    if (lobby.status !== 'forming') return null;
    return (
      <BusyButton className="primary wide" run={() => join(setters, lobby.id, false)}>
        Join Lobby
      </BusyButton>
    );
  }
  if (lobby.status === 'launched') {
    return (
      <BusyButton className="primary wide" icon={RotateCcw} run={() => relaunch(setters, lobby.id, launchMultiplayer)}>
        Relaunch Game
      </BusyButton>
    );
  }
  if (lobby.status === 'completed') {
    return (
      <button type="button" className="primary wide" disabled>
        <Trophy size={16} aria-hidden="true" /> Match Complete
      </button>
    );
  }
  if (lobby.status !== 'forming') return null;
  return (
    <div className="member-setup">
      {isHost && (
        <label className="field">
          <span>Host address</span>
          <input name="hostAddress" value={hostEndpoint} onChange={(event) => setHostEndpoint(event.target.value)} />
        </label>
      )}
      <label className="field">
        <span>Faction</span>
        <select
          value={me.factionId ?? DefaultLobbyFaction}
          disabled={pending}
          onChange={(event) => void during(() => chooseFaction(setters, lobby.id, event.target.value, factions))}
        >
          {factions.map((faction) => (
            <option key={faction.id} value={faction.id} disabled={Boolean(faction.access && !faction.access.accessible)}>
              {faction.index} - {factionOptionLabel(faction)}
            </option>
          ))}
        </select>
      </label>
      <label className="check">
        <input
          type="checkbox"
          checked={readyChoice ?? me.ready}
          disabled={pending}
          onChange={(event) => {
            const ready = event.target.checked;
            setReadyChoice(ready);
            void during(() => markReady(setters, lobby.id, ready));
          }}
        />
        <span>Ready</span>
      </label>
      <BusyButton
        className="primary wide"
        icon={Play}
        disabled={!isHost || !full}
        run={() => startMatch(setters, lobby.id, hostEndpoint, userId, launchMultiplayer)}
      >
        {isHost ? 'Start And Launch Host' : 'Waiting For Host'}
      </BusyButton>
    </div>
  );
}
