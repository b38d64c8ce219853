// Everything the interface keeps in the web view's local storage lives under these five keys, and the
// per-account keys below (the prefix, a dot and the player id).
export const StorageKeys = {
  session: 'korva.session.v2',
  email: 'korva.email.v1',
  emailVerification: 'korva.emailVerification.v1',
  hostEndpoint: 'korva.hostEndpoint.v1',
  activeMatchId: 'korva.activeMatchId.v1',
  downloadLimit: 'korva.downloadLimit.v1',
} as const;

export const AccountStorageKeys = {
  // Per thread, the last message the player has seen.
  chatRead: 'korva.chatRead.v1',
  alerts: 'korva.alerts.v1',
} as const;

type AccountStoragePrefix = (typeof AccountStorageKeys)[keyof typeof AccountStorageKeys];

export type StorageKey = (typeof StorageKeys)[keyof typeof StorageKeys] | `${AccountStoragePrefix}.${string}`;

export function accountKey(prefix: AccountStoragePrefix, userId: string): StorageKey {
  return `${prefix}.${userId}`;
}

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
