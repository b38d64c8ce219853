import { StorageKeys, readStored, removeStored, writeStored } from './storage';

// The session token lives in memory for the page's life and is mirrored in storage for the next start.
let token = '';

export function loadTokenFromStorage(): void {
  token = readStored(StorageKeys.session) ?? '';
}

export function getToken(): string {
  return token;
}

export function setToken(value: string): void {
  token = value;
  writeStored(StorageKeys.session, value);
}

export function forgetToken(): void {
  token = '';
  removeStored(StorageKeys.session);
}

loadTokenFromStorage();
