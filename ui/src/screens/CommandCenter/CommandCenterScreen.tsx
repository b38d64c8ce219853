import type { Lobby, PlayerProfile, ReleaseManifest } from '../../model/records';
import type { ViewId } from '../../shell/navigation';

export interface CommandCenterProps {
  status: string;
  setStatus: (text: string) => void;
  setActiveLobbyId: (id: string) => void;
  setLobbies: (lobbies: Lobby[]) => void;
  setView: (view: ViewId) => void;
  manifest: ReleaseManifest | null;
  downloadUrl: string | undefined;
  installGamePatch: () => Promise<void>;
  checkLauncherUpdate: () => Promise<void>;
  profile: PlayerProfile | null;
  setProfile: (profile: PlayerProfile | null) => void;
}

export function CommandCenterScreen({ status }: CommandCenterProps) {
  return (
    <section className="panel placeholder-panel" aria-label="Command Center">
      <p className="status-line" role="status">{status}</p>
    </section>
  );
}
