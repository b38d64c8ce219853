import { Download, Play, RefreshCw } from 'lucide-react';
import heroArt from '../../assets/korva-hero.png';
import { updateOnboarding } from '../../api/profile';
import { BusyButton } from '../../components/BusyButton';
import { InstallProgressBar } from '../../components/InstallProgressBar';
import type { InstallProgress } from '../../model/installProgress';
import { ExternalLink } from '../../components/ExternalLink';
import type { Lobby, PlayerProfile, ReleaseManifest } from '../../model/records';
import { failureText, platformName } from '../../shell/derived';
import type { ViewId } from '../../shell/navigation';
import { CreateGameForm } from '../Lobbies/CreateGameForm';
import './CommandCenter.css';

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
  // The running game install, inside the launcher window only.
  installProgress?: InstallProgress | null;
}

export function CommandCenterScreen(props: CommandCenterProps) {
  const { status, setStatus, setActiveLobbyId, setLobbies, setView, manifest, downloadUrl, profile, setProfile } = props;

  async function dismiss() {
    try {
      setProfile(await updateOnboarding({ tutorialDismissed: true }));
      setStatus('Bootcamp recommendation dismissed');
    } catch (failure) {
      setStatus(failureText(failure, 'Could not update Bootcamp preference'));
    }
  }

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
            <button type="button" className="primary" onClick={() => setView('tutorial')}>
              <Play size={16} aria-hidden="true" /> Open Bootcamp
            </button>
            <BusyButton run={dismiss}>Dismiss</BusyButton>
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
          <CreateGameForm compact profile={profile} setStatus={setStatus} setActiveLobbyId={setActiveLobbyId} setLobbies={setLobbies} setView={setView} />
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
