import type { Answer } from '@korva/contracts';
import { call } from './client';
import { StorageKeys, readStored, removeStored, writeStored } from './storage';
import { setToken } from './tokenStore';

export interface PendingEmailVerification {
  verificationId: string;
  email: string;
  displayName: string;
  expiresAt: string;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

// An invalid, expired or unreadable record is removed on sight so it never resurfaces.
export function readPendingVerification(now: number = Date.now()): PendingEmailVerification | null {
  const stored = readStored(StorageKeys.emailVerification);
  if (stored === null) return null;
  let record: PendingEmailVerification | null = null;
  try {
    const data: unknown = JSON.parse(stored);
    if (data !== null && typeof data === 'object') {
      const fields = data as Record<string, unknown>;
      record = {
        verificationId: text(fields.verificationId),
        email: text(fields.email),
        displayName: text(fields.displayName),
        expiresAt: text(fields.expiresAt),
      };
    }
  } catch {
    record = null;
  }
  const expiry = record ? Date.parse(record.expiresAt) : Number.NaN;
  if (!record || !record.verificationId || !record.email || !record.expiresAt || !(expiry > now)) {
    removeStored(StorageKeys.emailVerification);
    return null;
  }
  return record;
}

export function removePendingVerification(): void {
  removeStored(StorageKeys.emailVerification);
}

export function readRememberedEmail(): string {
  return readStored(StorageKeys.email) ?? '';
}

export async function register(email: string, displayName: string, password: string): Promise<Answer<'register'>> {
  const answer = await call('register', { body: { email, displayName, password } });
  writeStored(StorageKeys.email, email);
  const pending: PendingEmailVerification = {
    verificationId: answer.verificationId,
    email,
    displayName,
    expiresAt: answer.expiresAt,
  };
  writeStored(StorageKeys.emailVerification, JSON.stringify(pending));
  return answer;
}

export async function confirmEmail(verificationId: string, code: string): Promise<Answer<'confirmEmail'>> {
  const answer = await call('confirmEmail', { body: { verificationId, code } });
  setToken(answer.token);
  removePendingVerification();
  return answer;
}

export async function loginWithEmail(email: string, password: string): Promise<Answer<'loginWithEmail'>> {
  const answer = await call('loginWithEmail', { body: { email, password } });
  setToken(answer.token);
  writeStored(StorageKeys.email, email);
  removePendingVerification();
  return answer;
}

export const startSteamSignIn = () => call('startSteamSignIn', { body: {} });

// Only the token is taken from a finished attempt: remembered e-mail and pending verification stay.
export async function pollSteamSignIn(attemptId: string): Promise<Answer<'pollSteamSignIn'>> {
  const answer = await call('pollSteamSignIn', { params: { attemptId } });
  if (answer.status === 'complete' && answer.token) setToken(answer.token);
  return answer;
}
