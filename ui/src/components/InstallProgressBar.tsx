import { installProgressView } from '../model/installProgress';
import type { InstallProgress } from '../model/installProgress';
import './InstallProgressBar.css';

interface InstallProgressBarProps {
  progress: InstallProgress;
  // "panel": title, amounts, rate and time left around the bar; "thin": the bar alone, its text for screen readers.
  variant: 'panel' | 'thin';
}

// The game install's bar; a share that is unknown shows as a moving stripe without a value.
export function InstallProgressBar({ progress, variant }: InstallProgressBarProps) {
  const view = installProgressView(progress);
  const bar = (
    <div
      className={`install-bar install-bar-${variant}${view.percent === null ? ' unknown' : ''}`}
      role="progressbar"
      aria-label={variant === 'thin' ? 'Game install progress' : view.title}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={view.percent === null ? undefined : Math.floor(view.percent)}
      aria-valuetext={view.valueText}
      title={variant === 'thin' ? view.valueText : undefined}
    >
      <div className="install-bar-fill" style={view.percent === null ? undefined : { width: `${view.percent}%` }} />
    </div>
  );
  if (variant === 'thin') return bar;
  return (
    <div className="install-progress">
      <div className="install-progress-line">
        <strong>{view.title}</strong>
        {view.amount && <span>{view.amount}</span>}
      </div>
      {bar}
      {(view.rate || view.timeLeft) && (
        <div className="install-progress-line muted">
          <span>{view.rate}</span>
          <span>{view.timeLeft}</span>
        </div>
      )}
    </div>
  );
}
