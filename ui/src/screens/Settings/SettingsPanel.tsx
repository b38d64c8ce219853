import { Download, FileText, RefreshCw } from 'lucide-react';
import { BusyButton } from '../../components/BusyButton';
import { ExternalLink } from '../../components/ExternalLink';
import type { ReleaseManifest } from '../../model/records';
import type { AlertSettings } from '../../model/alerts';
import { DefaultAlertSettings } from '../../model/alerts';
import { AlertSettingsSection } from './AlertSettingsSection';
import { DownloadSettingsSection } from './DownloadSettingsSection';
import type { DownloadLimit } from '../../model/downloadLimit';
import './Settings.css';

export interface SettingsPanelProps {
  // The online service this launcher talks to.
  serviceUrl: string;
  status: string;
  launcherLogPath: string;
  manifest: ReleaseManifest | null;
  downloadUrl: string | undefined;
  installGamePatch: () => Promise<void>;
  checkLauncherUpdate: () => Promise<void>;
  alertSettings?: AlertSettings;
  alertSettingsChanged?: (settings: AlertSettings) => void;
  // The desktop launcher's downloads: the next one's size and the speed limit.
  downloads?: { limit: DownloadLimit; changed: (limit: DownloadLimit) => void; downloadBytes: number | undefined };
}

export function SettingsPanel({
  serviceUrl,
  status,
  launcherLogPath,
  manifest,
  downloadUrl,
  installGamePatch,
  checkLauncherUpdate,
  alertSettings = DefaultAlertSettings,
  alertSettingsChanged = () => undefined,
  downloads,
}: SettingsPanelProps) {
  return (
    <section className="panel settings-panel" aria-labelledby="settings-heading">
      <h2 id="settings-heading">Settings</h2>
      <dl className="rows">
        <dt>API</dt>
        <dd>{serviceUrl}</dd>
        <dt>Install path</dt>
        <dd>Managed by launcher</dd>
        <dt>Launcher version</dt>
        <dd>{manifest?.launcherVersion ?? '0.1.0'}</dd>
        <dt>Game version</dt>
        <dd>{manifest?.gameVersion ?? '0.1.0'}</dd>
        <dt>Log</dt>
        <dd>{launcherLogPath || 'Available in the desktop launcher'}</dd>
        <dt>Status</dt>
        <dd>
          <span role="status">{status}</span>
        </dd>
      </dl>
      <div className="button-row">
        <BusyButton className="primary" icon={Download} run={installGamePatch}>
          Install Game Patch
        </BusyButton>
        <BusyButton icon={RefreshCw} run={checkLauncherUpdate}>
          Check Launcher Update
        </BusyButton>
      </div>
      {launcherLogPath && (
        <p className="muted note">
          <FileText size={16} aria-hidden="true" /> Unity logs are written beside this launcher log.
        </p>
      )}
      <ExternalLink href={downloadUrl}>Korva artifact link</ExternalLink>
      {downloads && <DownloadSettingsSection {...downloads} />}
      <AlertSettingsSection settings={alertSettings} changed={alertSettingsChanged} />
    </section>
  );
}
