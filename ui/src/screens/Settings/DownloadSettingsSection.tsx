import { Gauge } from 'lucide-react';
import { formatBytes } from '../../model/installProgress';
import { clampMegabytes, DownloadLimitRange } from '../../model/downloadLimit';
import type { DownloadLimit } from '../../model/downloadLimit';

export interface DownloadSettingsSectionProps {
  limit: DownloadLimit;
  changed: (limit: DownloadLimit) => void;
  // The game download's size as the release names it, when it does.
  downloadBytes: number | undefined;
}

// How much the next game download is, and how much of the line every download may take.
export function DownloadSettingsSection({ limit, changed, downloadBytes }: DownloadSettingsSectionProps) {
  // The field keeps what is typed; the limit changes once it is left or Enter is pressed. A new
  // limit from elsewhere remounts it with that value.
  const commit = (input: HTMLInputElement) => {
    const value = clampMegabytes(Number(input.value));
    input.value = String(value);
    if (value !== limit.megabytesPerSecond) changed({ ...limit, megabytesPerSecond: value });
  };
  return (
    <section className="download-settings" aria-labelledby="download-settings-heading">
      <h3 id="download-settings-heading">
        <Gauge size={16} aria-hidden="true" /> Downloads
      </h3>
      <p className="muted">
        {downloadBytes === undefined
          ? 'Game download size: not named by this release'
          : `Game download size: ${formatBytes(downloadBytes)}`}
      </p>
      <div className="download-limit">
        <label className="alert-toggle">
          <input type="checkbox" checked={limit.enabled} onChange={(event) => changed({ ...limit, enabled: event.target.checked })} />
          <span>Limit download speed</span>
        </label>
        <span className="download-limit-value">
          <input
            aria-label="Download speed limit in MB/s"
            type="number"
            inputMode="decimal"
            min={DownloadLimitRange.min}
            max={DownloadLimitRange.max}
            step={0.1}
            key={limit.megabytesPerSecond}
            defaultValue={limit.megabytesPerSecond}
            disabled={!limit.enabled}
            onBlur={(event) => commit(event.currentTarget)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') commit(event.currentTarget);
            }}
          />
          <span aria-hidden="true">MB/s</span>
        </span>
      </div>
    </section>
  );
}
