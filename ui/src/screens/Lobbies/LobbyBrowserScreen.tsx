import { BusyButton } from '../../components/BusyButton';
import { StatusPill } from '../../components/StatusPill';
import type { Lobby, PlayerProfile } from '../../model/records';
import type { ViewId } from '../../shell/navigation';
import { CreateGameForm } from './CreateGameForm';
import { QuickCreateButton } from './QuickCreateButton';
import { join } from './lobbyActions';
import type { LobbySetters } from './lobbyActions';
import './Lobbies.css';

export interface LobbyBrowserProps {
  lobbies: Lobby[];
  userId: string;
  setActiveLobbyId: (id: string) => void;
  setLobbies: (lobbies: Lobby[]) => void;
  setStatus: (text: string) => void;
  setView: (view: ViewId) => void;
  profile: PlayerProfile | null;
}

export function LobbyBrowserScreen({ lobbies, userId, profile, ...setters }: LobbyBrowserProps) {
  return (
    <div className="lobby-browser">
      <section className="panel" aria-labelledby="lobby-browser-heading">
        <div className="panel-head">
          <h2 id="lobby-browser-heading">Lobby Browser</h2>
          <QuickCreateButton setters={setters} profile={profile} openRoom />
        </div>
        <CreateGameForm profile={profile} {...setters} />
      </section>

      <section className="panel" aria-label="Lobbies">
        {lobbies.length === 0 ? (
          <p className="muted">No lobbies are open right now. Create one above.</p>
        ) : (
          <ul className="lobby-list">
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
                <LobbyRowAction lobby={lobby} userId={userId} setters={setters} />
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

function LobbyRowAction({ lobby, userId, setters }: { lobby: Lobby; userId: string; setters: LobbySetters }) {
  const member = lobby.members.some((entry) => entry.userId === userId);
  if (member) {
    return (
      <button
        type="button"
        aria-label={`Open ${lobby.name}`}
        onClick={() => {
          setters.setActiveLobbyId(lobby.id);
          setters.setView('korva');
        }}
      >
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
    <BusyButton className="primary" run={() => join(setters, lobby.id, true)}>
      Join
    </BusyButton>
  );
}
