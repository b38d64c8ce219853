import { BusyButton } from '../../components/BusyButton';
import { StatusPill } from '../../components/StatusPill';
import type { Lobby, PlayerProfile } from '../../model/records';
import type { ViewId } from '../../model/navigation';
import { CreateGameForm } from '../../components/CreateGameForm';
import type { LobbyActions } from '../../model/lobbies';
import { QuickCreateButton } from './QuickCreateButton';
import './Lobbies.css';

export interface LobbyBrowserProps {
  lobbies: Lobby[];
  userId: string;
  selectLobby: (id: string) => void;
  openView: (view: ViewId) => void;
  lobbyActions: LobbyActions;
  profile: PlayerProfile | null;
}

export function LobbyBrowserScreen({ lobbies, userId, profile, lobbyActions, selectLobby, openView }: LobbyBrowserProps) {
  return (
    // The open lobbies first, where a player looks to join; the form for a game of one's own below them.
    <div className="lobby-browser">
      <section className="panel" aria-labelledby="lobby-browser-heading">
        <div className="panel-head">
          <h2 id="lobby-browser-heading">Lobby Browser</h2>
          <QuickCreateButton quickCreate={lobbyActions.quickCreate} profile={profile} openRoom />
        </div>
        {lobbies.length === 0 ? (
          <p className="muted">No lobbies are open right now. Create one below.</p>
        ) : (
          <ul className="lobby-list" aria-label="Lobbies">
            {lobbies.map((lobby) => (
              <li key={lobby.id} className="lobby-row">
                <strong className="lobby-name">{lobby.name}</strong>
                <span className="lobby-size">
                  {lobby.size}v{lobby.size}
                </span>
                <StatusPill status={lobby.status} />
                <span className="muted lobby-map">{lobby.mapId}</span>
                <span className="lobby-count" aria-label="Players">
                  {lobby.members.length}/{lobby.size * 2}
                </span>
                <LobbyRowAction
                  lobby={lobby}
                  userId={userId}
                  open={() => {
                    selectLobby(lobby.id);
                    openView('korva');
                  }}
                  join={lobbyActions.join}
                />
              </li>
            ))}
          </ul>
        )}
      </section>

      <div className="panel">
        <CreateGameForm profile={profile} createGame={lobbyActions.createGame} />
      </div>
    </div>
  );
}

function LobbyRowAction({ lobby, userId, open, join }: { lobby: Lobby; userId: string; open: () => void; join: LobbyActions['join'] }) {
  const member = lobby.members.some((entry) => entry.userId === userId);
  if (member) {
    return (
      <button type="button" aria-label={`Open ${lobby.name}`} onClick={open}>
        Open
      </button>
    );
  }
  if (lobby.status !== 'forming' || lobby.members.length >= lobby.size * 2) {
    return (
      <button type="button" aria-label={`Closed: ${lobby.name}`} disabled>
        Closed
      </button>
    );
  }
  return (
    <BusyButton className="primary" run={() => join(lobby.id, true)}>
      Join
    </BusyButton>
  );
}
