import type { Lobby, PlayerProfile } from '../../model/records';
import type { ViewId } from '../../shell/navigation';

export interface LobbyBrowserProps {
  lobbies: Lobby[];
  userId: string;
  setActiveLobbyId: (id: string) => void;
  setLobbies: (lobbies: Lobby[]) => void;
  setStatus: (text: string) => void;
  setView: (view: ViewId) => void;
  profile: PlayerProfile | null;
}

export function LobbyBrowserScreen({ lobbies }: LobbyBrowserProps) {
  return (
    <section className="panel placeholder-panel" aria-label="Lobby Browser">
      <p className="muted">{lobbies.length} lobbies</p>
    </section>
  );
}
