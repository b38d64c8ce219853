import { Download, Play, RefreshCw } from 'lucide-react';
import heroArt from '../../assets/korva-hero.png';
import { BusyButton } from '../../components/BusyButton';
import { DownloadControls } from '../../components/DownloadControls';
import { InstallProgressBar } from '../../components/InstallProgressBar';
import type { InstallProgress } from '../../model/installProgress';
import { ExternalLink } from '../../components/ExternalLink';
import type { PlayerProfile, ReleaseManifest } from '../../model/records';
import { platformName } from '../../model/launch';
import type { ViewId } from '../../model/navigation';
import { CreateGameForm } from '../../components/CreateGameForm';
import type { NewLobby } from '../../model/lobbies';
import './CommandCenter.css';

export interface CommandCenterProps {
  status: string;
  createGame: (lobby: NewLobby) => Promise<void>;
  openView: (view: ViewId) => void;
  manifest: ReleaseManifest | null;
  downloadUrl: string | undefined;
  installGamePatch: () => Promise<void>;
  checkLauncherUpdate: () => Promise<void>;
  profile: PlayerProfile | null;
  dismissBootcamp: () => Promise<void>;
  // The running game install, inside the launcher window only.
  installProgress?: InstallProgress | null;
  // Pause, Resume and Cancel of the game download, inside the launcher window only.
  downloadControls?: {
    paused: boolean;
    failed?: boolean;
    pause: () => Promise<void>;
    resume: () => Promise<void>;
    cancel: () => Promise<void>;
  };
}

export function CommandCenterScreen(props: CommandCenterProps) {
  const { status, openView, manifest, downloadUrl, profile } = props;

  return (
    <div className="command-center">
      {profile?.onboarding.tutorialRecommended && (
        <section className="panel bootcamp-callout" aria-labelledby="bootcamp-callout-heading">
          <div>
            <span className="caption">Recommended for new players</span>
            <h2 id="bootcamp-callout-heading">Start with Bootcamp.</h2>
            <p className="muted">Learn buying, center control, control groups, Army Groups, stances, formations, and attack-move.</p>
          </div>
          <div className="button-row">
            <button type="button" className="primary" onClick={() => openView('tutorial')}>
              <Play size={16} aria-hidden="true" /> Open Bootcamp
            </button>
            <BusyButton run={props.dismissBootcamp}>Dismiss</BusyButton>
          </div>
        </section>
      )}

      <section className="panel primary-panel" aria-labelledby="primary-panel-heading">
        <div className="primary-art" style={{ backgroundImage: `url(${heroArt})` }} aria-hidden="true" />
        <div className="primary-body">
          <span className="caption">Korva prepares after login</span>
          <h2 id="primary-panel-heading">Queue, lobby, update, launch.</h2>
          <p className="status-line" role="status">
            {status}
          </p>
          <CreateGameForm compact profile={profile} createGame={props.createGame} />
        </div>
      </section>

      <section className="panel downloads-panel" aria-labelledby="downloads-heading">
        <h2 id="downloads-heading">Downloads</h2>
        <dl className="rows">
          <dt>Platform</dt>
          <dd>{platformName()}</dd>
          <dt>Launcher</dt>
          <dd>{manifest?.launcherVersion ?? '0.1.0'}</dd>
          <dt>Game</dt>
          <dd>{manifest?.gameVersion ?? '0.1.0'}</dd>
        </dl>
        {props.installProgress && <InstallProgressBar progress={props.installProgress} variant="panel" />}
        {props.downloadControls && <DownloadControls progress={props.installProgress} {...props.downloadControls} />}
        <div className="button-row">
          <BusyButton className="primary" icon={Download} run={props.installGamePatch}>
            Install Game Patch
          </BusyButton>
          <BusyButton icon={RefreshCw} run={props.checkLauncherUpdate}>
            Launcher Update
          </BusyButton>
        </div>
        <ExternalLink href={downloadUrl}>Open Korva download</ExternalLink>
      </section>
    </div>
  );
}
