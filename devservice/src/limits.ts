import { HttpError } from "./errors.js";
import type { Clock } from "./util.js";

/** Keys one counter keeps before it sweeps out those with nothing left in their window. */
const SWEEP_AT = 10_000;

/**
 * Counts events per key over a sliding window on the service clock: an event counts for exactly `windowMs`
 * after it happened, so no burst fits twice the limit at a window's edge. Taking and giving back are
 * synchronous, so a burst of concurrent requests cannot all pass a check made before any of them is counted.
 */
export class WindowCounter {
  // Each key's event times, oldest first; never more than `max` of them.
  private readonly events = new Map<string, number[]>();

  constructor(
    private readonly clock: Clock,
    readonly max: number,
    readonly windowMs: number,
  ) {}

  private current(key: string): number[] {
    const now = this.clock.now();
    let times = this.events.get(key);
    if (!times) {
      if (this.events.size > SWEEP_AT) for (const [k, t] of this.events) if (t.every((at) => at + this.windowMs <= now)) this.events.delete(k);
      times = [];
      this.events.set(key, times);
    }
    while (times.length > 0 && times[0]! + this.windowMs <= now) times.shift();
    return times;
  }

  /** Milliseconds until the key may be taken again, or 0 when it may be taken now. */
  waitMs(key: string): number {
    const times = this.current(key);
    return times.length >= this.max ? times[0]! + this.windowMs - this.clock.now() : 0;
  }

  /** Counts one event; answers false (and counts nothing) when the window is full. */
  take(key: string): boolean {
    const times = this.current(key);
    if (times.length >= this.max) return false;
    times.push(this.clock.now());
    return true;
  }

  /** Returns the key's newest event, e.g. a sign-in attempt that turned out right. */
  giveBack(key: string): void {
    this.current(key).pop();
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

/** How deep a request body's arrays and objects may nest; no request of this service needs more than a few levels. */
export const MAX_JSON_DEPTH = 16;

/**
 * The deepest nesting of a JSON text, found in one pass without parsing; it stops as soon as `limit` is
 * passed, so a hostile body costs one scan of its bytes, never a parse.
 */
export function jsonDepthExceeds(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++; // backslash: the next character is escaped
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) inString = true;
    else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return true;
    } else if (c === 0x5d || c === 0x7d) depth--;
  }
  return false;
}

/** The largest body of every route but the game's reports: the largest real request is well under 2 KiB. */
export const BODY_LIMIT = 16 * 1024;
