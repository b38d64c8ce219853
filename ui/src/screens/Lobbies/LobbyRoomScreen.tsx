import { Gamepad2, History, Play, RefreshCw, RotateCcw, Trophy } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { focusFellToBody } from '../../components/focus';
import heroArt from '../../assets/korva-hero.png';
import { BusyButton } from '../../components/BusyButton';
import { StatusPill } from '../../components/StatusPill';
import { factionLabel } from '../../model/factions';
import type { Faction, Lobby, PlayerProfile } from '../../model/records';
import { withDefaultPort } from '../../model/launch';
import type { ViewId } from '../../model/navigation';
import { FactionSelect } from './FactionSelect';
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
  // The match the post-game screen holds, if any: a completed lobby of that match links to it.
  lastMatchId?: string;
}

// Why the start button cannot be pressed yet, or undefined when it can.
export function startBlockedReason(lobby: Lobby, isHost: boolean): string | undefined {
  if (!isHost) return 'Only the host can start the match.';
  const seats = lobby.size * 2;
  if (lobby.members.length < seats) return `Starts when the lobby is full: ${lobby.members.length} of ${seats} players joined.`;
  return undefined;
}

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

  // A member comes for the room: it goes first and the invitation to host moves below it.
  const splash = (
    <section className="splash panel" style={{ backgroundImage: `url(${heroArt})` }}>
      <div className="splash-text">
        <span className="caption">Multiplayer</span>
        <h2>Host a duel in seconds.</h2>
        <p>Create a public 1v1 lobby on Forest Basin, invite friends, or refresh to pick up newly opened rooms.</p>
        <div className="button-row">
          <QuickCreateButton quickCreate={lobbyActions.quickCreate} profile={profile} openRoom={false} primary />
        </div>
      </div>
    </section>
  );

  return (
    <div className="lobby-room">
      {!member && splash}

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
      {member && splash}
    </div>
  );
}

function LobbyControls(props: LobbyRoomProps & { lobby: Lobby }) {
  const { lobby, userId, hostEndpoint, hostEndpointEdited, factions, lobbyActions, openView, lastMatchId } = props;
  const { join, relaunch, chooseFaction, markReady, startMatch } = lobbyActions;
  // The box shows the player's choice while it is sent; afterwards the reloaded lobby says what holds. It stays
  // enabled (a disabled box would drop the focus); a toggle while one is sent is ignored.
  const [readyChoice, setReadyChoice] = useState<boolean | null>(null);
  const me = lobby.members.find((member) => member.userId === userId);
  const isHost = Boolean(me?.isHost);
  const blocked = startBlockedReason(lobby, isHost);
  const reasonId = `start-reason-${lobby.id}`;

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
    // The post-game summary when it is this lobby's match, else the history, which lists every finished match.
    const ownResults = Boolean(lobby.matchId) && lobby.matchId === lastMatchId;
    return (
      <div className="member-setup">
        <button type="button" className="primary wide" disabled>
          <Trophy size={16} aria-hidden="true" /> Match Complete
        </button>
        <button type="button" className="wide" onClick={() => openView(ownResults ? 'postgame' : 'history')}>
          <History size={16} aria-hidden="true" /> {ownResults ? 'View Results' : 'Open Match History'}
        </button>
      </div>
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
        <FactionSelect value={me.factionId} factions={factions} choose={(factionId) => chooseFaction(lobby.id, factionId, factions)} />
      </label>
      <label className="check">
        <input
          type="checkbox"
          checked={readyChoice ?? me.ready}
          aria-busy={readyChoice !== null || undefined}
          onChange={(event) => {
            if (readyChoice !== null) return;
            const ready = event.target.checked;
            setReadyChoice(ready);
            void markReady(lobby.id, ready).finally(() => setReadyChoice(null));
          }}
        />
        <span>Ready</span>
      </label>
      <BusyButton
        className="primary wide"
        icon={Play}
        disabled={blocked !== undefined}
        describedBy={blocked ? reasonId : undefined}
        run={() => startMatch(lobby.id, hostEndpoint, userId)}
      >
        {isHost ? 'Start And Launch Host' : 'Waiting For Host'}
      </BusyButton>
      {blocked && (
        <p className="muted start-reason" id={reasonId}>
          {blocked}
        </p>
      )}
    </div>
  );
}
