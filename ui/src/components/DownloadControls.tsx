import { Pause, Play, RotateCcw, X } from 'lucide-react';
import { BusyButton } from './BusyButton';
import type { InstallProgress } from '../model/installProgress';

interface DownloadControlsProps {
  progress: InstallProgress | null | undefined;
  paused: boolean;
  // The last install failed: Retry installs again, Cancel drops what the download kept.
  failed?: boolean;
  pause: () => Promise<void>;
  resume: () => Promise<void>;
  cancel: () => Promise<void>;
}

// Pause while the game downloads, Resume once it is paused, Retry after a failure, Cancel for each;
// nothing otherwise.
export function DownloadControls({ progress, paused, failed = false, pause, resume, cancel }: DownloadControlsProps) {
  const downloading = !!progress && !progress.finished && progress.phase === 'downloading';
  if (!downloading && !paused && !failed) return null;
  return (
    <div className="button-row download-controls">
      {downloading ? (
        <BusyButton icon={Pause} run={pause}>
          Pause
        </BusyButton>
      ) : failed && !paused ? (
        <BusyButton className="primary" icon={RotateCcw} run={resume}>
          Retry
        </BusyButton>
      ) : (
        <BusyButton className="primary" icon={Play} run={resume}>
          Resume
        </BusyButton>
      )}
      <BusyButton icon={X} run={cancel}>
        Cancel
      </BusyButton>
    </div>
  );
}
