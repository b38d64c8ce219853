import { Pause, Play, X } from 'lucide-react';
import { BusyButton } from './BusyButton';
import type { InstallProgress } from '../model/installProgress';

interface DownloadControlsProps {
  progress: InstallProgress | null | undefined;
  paused: boolean;
  pause: () => Promise<void>;
  resume: () => Promise<void>;
  cancel: () => Promise<void>;
}

// Pause while the game downloads, Resume once it is paused, Cancel for either; nothing otherwise.
export function DownloadControls({ progress, paused, pause, resume, cancel }: DownloadControlsProps) {
  const downloading = !!progress && !progress.finished && progress.phase === 'downloading';
  if (!downloading && !paused) return null;
  return (
    <div className="button-row download-controls">
      {downloading ? (
        <BusyButton icon={Pause} run={pause}>
          Pause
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
