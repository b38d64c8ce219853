// The player's bandwidth limit for every download the launcher makes; kept for this machine, since
// it belongs to the line, not to an account.
export interface DownloadLimit {
  enabled: boolean;
  megabytesPerSecond: number;
}

export const DefaultDownloadLimit: Readonly<DownloadLimit> = { enabled: false, megabytesPerSecond: 5 };

// The smallest and largest limits the field takes, in MB/s.
export const DownloadLimitRange = { min: 0.1, max: 1000 } as const;

export function clampMegabytes(value: number): number {
  if (!Number.isFinite(value)) return DefaultDownloadLimit.megabytesPerSecond;
  return Math.min(DownloadLimitRange.max, Math.max(DownloadLimitRange.min, Math.round(value * 10) / 10));
}

export function parseDownloadLimit(text: string | null): DownloadLimit {
  if (!text) return { ...DefaultDownloadLimit };
  try {
    const record = JSON.parse(text) as Record<string, unknown>;
    return {
      enabled: record.enabled === true,
      megabytesPerSecond:
        typeof record.megabytesPerSecond === 'number' ? clampMegabytes(record.megabytesPerSecond) : DefaultDownloadLimit.megabytesPerSecond,
    };
  } catch {
    return { ...DefaultDownloadLimit };
  }
}

// What the native side is told: bytes per second, 0 for no limit (1 MB = 1,000,000 bytes).
export function limitBytesPerSecond(limit: DownloadLimit): number {
  return limit.enabled ? Math.round(clampMegabytes(limit.megabytesPerSecond) * 1_000_000) : 0;
}
