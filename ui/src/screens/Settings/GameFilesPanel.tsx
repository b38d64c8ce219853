import { FolderOpen, ShieldCheck, Wrench } from 'lucide-react';
import { useEffect, useState } from 'react';
import { BusyButton } from '../../components/BusyButton';
import { useShown } from '../../components/hooks';
import { formatBytes } from '../../model/installProgress';
import type { DownloadsHost, VerifyProgress, VerifyReport } from '../../native/downloads';
import '../../components/InstallProgressBar.css';
import './Settings.css';

export interface GameFilesPanelProps {
  files: Pick<DownloadsHost, 'verify' | 'openLogsFolder' | 'openGameFolder' | 'onVerifyProgress'>;
  // Reinstalls the current version through the usual install flow.
  repair: () => Promise<void>;
}

type Check = { state: 'idle' } | { state: 'verifying'; progress: VerifyProgress | null } | { state: 'done'; report: VerifyReport };

const plural = (count: number, one: string) => `${count} ${one}${count === 1 ? '' : 's'}`;

// Verification against the record the install keeps, repair, and the folders in the file manager.
export function GameFilesPanel({ files, repair }: GameFilesPanelProps) {
  const [check, setCheck] = useState<Check>({ state: 'idle' });
  const [message, setMessage] = useState('');
  const shown = useShown();

  useEffect(
    () =>
      files.onVerifyProgress((progress) =>
        setCheck((current) => (current.state === 'verifying' ? { state: 'verifying', progress } : current)),
      ),
    [files],
  );

  const failed = (failure: unknown) => {
    if (shown()) setMessage(failure instanceof Error ? failure.message : String(failure));
  };
  const verify = async () => {
    setMessage('');
    setCheck({ state: 'verifying', progress: null });
    try {
      const report = await files.verify();
      if (shown()) setCheck({ state: 'done', report });
    } catch (failure) {
      if (shown()) setCheck({ state: 'idle' });
      failed(failure);
    }
  };
  const open = (how: () => Promise<void>) => async () => {
    setMessage('');
    await how().catch(failed);
  };
  const runRepair = async () => {
    setMessage('');
    await repair();
    if (shown()) setCheck({ state: 'idle' });
  };

  return (
    <section className="panel settings-panel game-files-panel" aria-labelledby="game-files-heading">
      <h2 id="game-files-heading">Game files</h2>
      <div className="button-row">
        <BusyButton icon={ShieldCheck} run={verify} disabled={check.state === 'verifying'}>
          Verify game files
        </BusyButton>
        <BusyButton icon={FolderOpen} run={open(files.openLogsFolder)}>
          Open logs folder
        </BusyButton>
        <BusyButton icon={FolderOpen} run={open(files.openGameFolder)}>
          Open game folder
        </BusyButton>
      </div>
      {check.state === 'verifying' && <VerifyBar progress={check.progress} />}
      {check.state === 'done' && <VerifyResult report={check.report} repair={runRepair} />}
      {message && (
        <p className="game-files-message" role="alert">
          {message}
        </p>
      )}
    </section>
  );
}

function VerifyBar({ progress }: { progress: VerifyProgress | null }) {
  const percent = progress && progress.bytesExpected > 0 ? Math.min(100, (progress.bytesDone / progress.bytesExpected) * 100) : null;
  const amount = progress
    ? `${progress.filesDone} of ${plural(progress.files, 'file')} · ${formatBytes(progress.bytesDone)} of ${formatBytes(progress.bytesExpected)}`
    : '';
  return (
    <div className="install-progress">
      <div className="install-progress-line">
        <strong>Verifying game files</strong>
        {amount && <span>{amount}</span>}
      </div>
      <div
        className={`install-bar install-bar-panel${percent === null ? ' unknown' : ''}`}
        role="progressbar"
        aria-label="Verifying game files"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent === null ? undefined : Math.floor(percent)}
        aria-valuetext={amount || undefined}
      >
        <div className="install-bar-fill" style={percent === null ? undefined : { width: `${percent}%` }} />
      </div>
    </div>
  );
}

function VerifyResult({ report, repair }: { report: VerifyReport; repair: () => Promise<void> }) {
  const repairButton = (
    <div className="button-row">
      <BusyButton className="primary" icon={Wrench} run={repair}>
        Repair
      </BusyButton>
    </div>
  );
  if (!report.recorded) {
    return (
      <div className="verify-result">
        <p role="status">No record of the installed files: this game was installed before the launcher kept one. Repair reinstalls it.</p>
        {repairButton}
      </div>
    );
  }
  const damaged = report.missing.length + report.changed.length;
  return (
    <div className="verify-result">
      <p role="status">
        {damaged === 0 ? `All ${report.files} files verified` : `${plural(damaged, 'file')} of ${report.files} need repair`}
      </p>
      {damaged > 0 && (
        <ul className="verify-list" aria-label="Damaged files">
          {report.missing.map((path) => (
            <li key={`missing:${path}`}>
              <span className="verify-kind">Missing</span> <code>{path}</code>
            </li>
          ))}
          {report.changed.map((path) => (
            <li key={`changed:${path}`}>
              <span className="verify-kind">Changed</span> <code>{path}</code>
            </li>
          ))}
        </ul>
      )}
      {report.extra.length > 0 && (
        <>
          <p className="muted">{plural(report.extra.length, 'extra file')}, not part of the game, left in place:</p>
          <ul className="verify-list" aria-label="Extra files">
            {report.extra.map((path) => (
              <li key={`extra:${path}`}>
                <code>{path}</code>
              </li>
            ))}
          </ul>
        </>
      )}
      {damaged > 0 && repairButton}
    </div>
  );
}
