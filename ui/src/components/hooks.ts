import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { runWithStatus } from '../model/notice';
import type { ShowStatus } from '../model/notice';

// Answers who ask "is this still on screen?" when they arrive: true from mounting until unmounting.
export function useShown(): () => boolean {
  const shown = useRef(false);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  return useCallback(() => shown.current, []);
}

// The latest value handed in, for callbacks that run later than the render that made them.
export function useLatest<T>(value: T): { readonly current: T } {
  const latest = useRef(value);
  useLayoutEffect(() => {
    latest.current = value;
  });
  return latest;
}

export interface Loaded<T> {
  // The last value that loaded, kept while another key loads or after a failure.
  value: T | undefined;
  loading: boolean;
  // Whether the load for the current key failed, and with what.
  failed: boolean;
  failure: unknown;
}

// Loads what `key` names, again whenever it changes; an answer for a key no longer wanted changes nothing.
// `onLoaded` runs with each wanted answer, for state that depends on it.
export function useLoaded<T>(key: string, load: () => Promise<T>, onLoaded?: (value: T) => void): Loaded<T> {
  const [value, setValue] = useState<T>();
  const [settled, setSettled] = useState<{ key: string; failed: boolean; failure: unknown } | null>(null);
  const latest = useLatest({ load, onLoaded });
  useEffect(() => {
    let wanted = true;
    latest.current.load().then(
      (answer) => {
        if (!wanted) return;
        setValue(answer);
        setSettled({ key, failed: false, failure: undefined });
        latest.current.onLoaded?.(answer);
      },
      (failure: unknown) => {
        if (wanted) setSettled({ key, failed: true, failure });
      },
    );
    return () => {
      wanted = false;
    };
  }, [key, latest]);
  const current = settled?.key === key ? settled : null;
  return { value, loading: current === null, failed: current?.failed ?? false, failure: current?.failure };
}

// One action at a time per screen: the busy mark is the screen's, the rest is runWithStatus; the mark stays on a
// screen that has gone.
export function useBusyAction<Mark extends string = string>(showStatus: ShowStatus, idle: NoInfer<Mark>) {
  const [busy, setBusy] = useState<Mark>(idle);
  const shown = useShown();
  const status = useLatest(showStatus);
  const run = useCallback(
    (mark: Mark, steps: () => Promise<string | undefined>, fallback: string) =>
      runWithStatus((...args) => status.current(...args), steps, fallback, {
        on: () => setBusy(mark),
        off: () => shown() && setBusy(idle),
      }),
    [idle, shown, status],
  );
  return { busy, run };
}
