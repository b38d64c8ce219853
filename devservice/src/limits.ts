import { HttpError } from "./errors.js";
import type { Clock } from "./util.js";

/**
 * Counts events per key in fixed windows on the service clock. Taking and giving back are synchronous,
 * so a burst of concurrent requests cannot all pass a check made before any of them is counted.
 */
export class WindowCounter {
  private readonly windows = new Map<string, { count: number; endsAt: number }>();

  constructor(
    private readonly clock: Clock,
    readonly max: number,
    readonly windowMs: number,
  ) {}

  private current(key: string) {
    const now = this.clock.now();
    let window = this.windows.get(key);
    if (!window || window.endsAt <= now) {
      // Ended windows are dropped as new ones begin, so the map holds only keys seen in the last window.
      if (this.windows.size > 10_000) for (const [k, w] of this.windows) if (w.endsAt <= now) this.windows.delete(k);
      window = { count: 0, endsAt: now + this.windowMs };
      this.windows.set(key, window);
    }
    return window;
  }

  /** Milliseconds until the key may be taken again, or 0 when it may be taken now. */
  waitMs(key: string): number {
    const window = this.current(key);
    return window.count >= this.max ? window.endsAt - this.clock.now() : 0;
  }

  /** Counts one event; answers false (and counts nothing) when the window is full. */
  take(key: string): boolean {
    const window = this.current(key);
    if (window.count >= this.max) return false;
    window.count++;
    return true;
  }

  /** Returns an event taken in the current window, e.g. a sign-in attempt that turned out right. */
  giveBack(key: string): void {
    const window = this.windows.get(key);
    if (window && window.count > 0 && window.endsAt > this.clock.now()) window.count--;
  }
}

/** Takes one event from every counter, or none of them; throws a 429 naming the wait when any is full. */
export function takeAll(counters: [WindowCounter, string][], message: (waitMs: number) => string): void {
  const full = counters.find(([counter, key]) => counter.waitMs(key) > 0);
  if (full) throw new HttpError(429, message(full[0].waitMs(full[1])));
  for (const [counter, key] of counters) counter.take(key);
}

export const minutesText = (ms: number) => `${Math.max(1, Math.ceil(ms / 60_000))} minutes`;
export const secondsText = (ms: number) => `${Math.max(1, Math.ceil(ms / 1000))} seconds`;
