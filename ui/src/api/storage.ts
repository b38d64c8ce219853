// Everything the interface keeps in the web view's local storage lives under these five keys.
export const StorageKeys = {
  session: 'korva.session.v2',
  email: 'korva.email.v1',
  emailVerification: 'korva.emailVerification.v1',
  hostEndpoint: 'korva.hostEndpoint.v1',
  activeMatchId: 'korva.activeMatchId.v1',
} as const;

export type StorageKey = (typeof StorageKeys)[keyof typeof StorageKeys];

// Storage can be switched off or full; the interface then behaves as if nothing was stored.
export function readStored(key: StorageKey): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: StorageKey, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A failed write only costs persistence across restarts; the in-memory state still holds.
  }
}

export function removeStored(key: StorageKey): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // Nothing to undo when storage is unavailable.
  }
}
