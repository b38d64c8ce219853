import type { Faction, LaunchToken, Lobby, PlayerProfile } from '../../model/records';
import { withDefaultPort } from '../../shell/hostEndpoint';
import type { ViewId } from '../../shell/navigation';

export interface LobbyRoomProps {
  lobby: Lobby | undefined;
  userId: string;
  hostEndpoint: string;
  setHostEndpoint: (value: string) => void;
  setActiveLobbyId: (id: string) => void;
  setLobbies: (lobbies: Lobby[]) => void;
  setStatus: (text: string) => void;
  setView: (view: ViewId) => void;
  launchMultiplayer: (token: LaunchToken) => Promise<void>;
  factions: Faction[];
  profile: PlayerProfile | null;
}

export function LobbyRoomScreen({ lobby, hostEndpoint }: LobbyRoomProps) {
  return (
    <section className="panel placeholder-panel" aria-label="Lobby room">
      <p className="muted">
        {lobby ? `${lobby.name} · ${lobby.mapId}` : 'No lobby selected'} · Host {withDefaultPort(hostEndpoint)}
      </p>
    </section>
  );
}
