import { Gamepad2, Play, RefreshCw, RotateCcw, Trophy } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { focusFellToBody } from '../../components/focus';
import heroArt from '../../assets/korva-hero.png';
import { BusyButton } from '../../components/BusyButton';
import { StatusPill } from '../../components/StatusPill';
import { factionLabel, factionOptionLabel } from '../../model/factions';
import type { Faction, Lobby, PlayerProfile } from '../../model/records';
import { withDefaultPort } from '../../model/launch';
import type { ViewId } from '../../model/navigation';
import { QuickCreateButton } from './QuickCreateButton';
import { TeamsPanel } from './TeamsPanel';
import type { LobbyActions } from '../../model/lobbies';
import './Lobbies.css';

export interface LobbyRoomProps {
  lobby: Lobby | undefined;
  userId: string;
  hostEndpoint: string;
  hostEndpointEdited: (value: string) => void;
  openView: (view: ViewId) => void;
  lobbyActions: LobbyActions;
  factions: Faction[];
  profile: PlayerProfile | null;
}

const DefaultLobbyFaction = 'tidescale';

export function LobbyRoomScreen(props: LobbyRoomProps) {
  const { lobby, userId, hostEndpoint, factions, profile, openView, lobbyActions } = props;
  const me = lobby?.members.find((member) => member.userId === userId);
  const role = me ? (me.isHost ? 'Host' : 'Client') : 'Spectator';
  const team = me?.team === 0 ? 'Team A' : me?.team === 1 ? 'Team B' : '-';
  const heading = useRef<HTMLHeadingElement>(null);

  // Joining or starting swaps the pressed button for other controls; keep the focus in the lobby panel.
  const member = me !== undefined;
  useEffect(() => {
    if (focusFellToBody()) heading.current?.focus();
  }, [lobby?.id, lobby?.status, member]);

  return (
    <div className="lobby-room">
      <section className="splash panel" style={{ backgroundImage: `url(${heroArt})` }}>
        <div className="splash-text">
          <span className="caption">Multiplayer</span>
          <h2>Host a duel in seconds.</h2>
          <p>Create a public 1v1 lobby on Forest Basin, invite friends, or refresh to pick up newly opened rooms.</p>
          <div className="button-row">
            <QuickCreateButton quickCreate={lobbyActions.quickCreate} profile={profile} openRoom={false} primary />
            <BusyButton icon={RefreshCw} run={lobbyActions.refresh}>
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
              <h2 id="lobby-room-heading" ref={heading} tabIndex={-1}>
                {lobby ? lobby.name : 'No lobby selected'}
              </h2>
            </div>
            <BusyButton icon={RefreshCw} run={lobbyActions.refresh}>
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
              <LobbyControls {...props} lobby={lobby} />
            </>
          ) : (
            <div className="empty-state">
              <Gamepad2 size={32} aria-hidden="true" />
              <strong>No active lobby selected</strong>
              <p className="muted">
                Quick Create opens a public 1v1 lobby immediately. You can also browse custom rooms and join one that is still forming.
              </p>
              <div className="button-row">
                <QuickCreateButton quickCreate={lobbyActions.quickCreate} profile={profile} openRoom={false} primary />
                <button type="button" onClick={() => openView('lobbies')}>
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

function LobbyControls({ lobby, userId, hostEndpoint, hostEndpointEdited, factions, lobbyActions }: LobbyRoomProps & { lobby: Lobby }) {
  const { join, relaunch, chooseFaction, markReady, startMatch } = lobbyActions;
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
      <BusyButton className="primary wide" run={() => join(lobby.id, false)}>
        Join Lobby
      </BusyButton>
    );
  }
  if (lobby.status === 'launched') {
    return (
      <BusyButton className="primary wide" icon={RotateCcw} run={() => relaunch(lobby.id)}>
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
          <input name="hostAddress" value={hostEndpoint} onChange={(event) => hostEndpointEdited(event.target.value)} />
        </label>
      )}
      <label className="field">
        <span>Faction</span>
        <select
          value={me.factionId ?? DefaultLobbyFaction}
          disabled={pending}
          onChange={(event) => void during(() => chooseFaction(lobby.id, event.target.value, factions))}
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
            void during(() => markReady(lobby.id, ready));
          }}
        />
        <span>Ready</span>
      </label>
      <BusyButton className="primary wide" icon={Play} disabled={!isHost || !full} run={() => startMatch(lobby.id, hostEndpoint, userId)}>
        {isHost ? 'Start And Launch Host' : 'Waiting For Host'}
      </BusyButton>
    </div>
  );
}
