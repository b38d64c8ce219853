import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { StoreApi } from 'zustand/vanilla';
import type { Query } from '../model/query';

export type { Query };

export type QueryEntries = Readonly<Record<string, Query<unknown>>>;

export const EmptyQuery: Query<never> = { data: undefined, loading: false, failed: false, failure: undefined };

// The keys of the server data more than one place shows; the owner of each is listed in shell/README.md.
export const QueryKeys = {
  friends: 'friends',
  userSearch: 'users/search',
  chatThreads: 'chat/threads',
  messages: (threadId: string) => `chat/messages/${threadId}`,
} as const;

// The session's server data, by key. An answer is kept only if it is the newest asked for its key and the
// session it was asked in is still the one signed in; `clear` (at sign-out) drops every entry.
export interface QueryLayer {
  entries: StoreApi<QueryEntries>;
  read<T>(key: string): Query<T>;
  // Asks again; the promise answers (or fails) even when the answer came too late to be kept. `kept` runs
  // with the value kept, only when this answer was kept.
  load<T>(key: string, fetch: () => Promise<T>, kept?: (data: T) => void): Promise<T>;
  put<T>(key: string, data: T): void;
  clear(): void;
}

// An answer equal to the one kept keeps the old value, so nothing that shows it redraws.
const same = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

export function createQueryLayer(): QueryLayer {
  const entries = createStore<QueryEntries>(() => ({}));
  let generation = 0;
  let asked = 0;
  const newest = new Map<string, number>();
  const patch = (key: string, change: Partial<Query<unknown>>) =>
    entries.setState((state) => ({ [key]: { ...(state[key] ?? EmptyQuery), ...change } }));
  const keep = (key: string, data: unknown) => {
    const old = entries.getState()[key];
    patch(key, { data: old && same(old.data, data) ? old.data : data, loading: false, failed: false, failure: undefined });
  };
  return {
    entries,
    read: <T>(key: string) => (entries.getState()[key] ?? EmptyQuery) as Query<T>,
    async load<T>(key: string, fetch: () => Promise<T>, kept?: (data: T) => void) {
      asked += 1;
      const ticket = asked;
      const session = generation;
      newest.set(key, ticket);
      patch(key, { loading: true });
      const wanted = () => session === generation && newest.get(key) === ticket;
      try {
        const data = await fetch();
        if (wanted()) {
          keep(key, data);
          kept?.(entries.getState()[key]?.data as T);
        }
        return data;
      } catch (failure) {
        if (wanted()) patch(key, { loading: false, failed: true, failure });
        throw failure;
      }
    },
    put(key, data) {
      // A value put in replaces any answer still on its way.
      asked += 1;
      newest.set(key, asked);
      keep(key, data);
    },
    clear() {
      generation += 1;
      newest.clear();
      entries.setState({}, true);
    },
  };
}

// A view's hold on one entry: it redraws when that entry changes, and only then.
export function useQuery<T>(layer: QueryLayer, key: string): Query<T> {
  return useStore(layer.entries, (entries) => (entries[key] ?? EmptyQuery) as Query<T>);
}
