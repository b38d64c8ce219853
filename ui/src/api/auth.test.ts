import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '../../test/fakeService';
import { confirmEmail, loginWithEmail, pollSteamSignIn, readPendingVerification, register } from './auth';
import { hasSession } from './client';
import { StorageKeys } from './storage';
import { forgetToken, getToken } from './tokenStore';

const now = Date.parse('2026-03-01T12:00:00.000Z');
const future = '2026-03-01T12:10:00.000Z';

beforeEach(() => forgetToken());
afterEach(() => vi.unstubAllGlobals());

describe('pending e-mail verification', () => {
  it.each([
    ['valid record', { verificationId: 'v1', email: 'a@b.c', displayName: 'Ann', expiresAt: future }, true],
    ['missing display name reads as empty', { verificationId: 'v1', email: 'a@b.c', expiresAt: future }, true],
    ['expired', { verificationId: 'v1', email: 'a@b.c', displayName: 'Ann', expiresAt: '2026-03-01T11:59:59.000Z' }, false],
    ['expiring this very moment', { verificationId: 'v1', email: 'a@b.c', expiresAt: '2026-03-01T12:00:00.000Z' }, false],
    ['empty id', { verificationId: '', email: 'a@b.c', expiresAt: future }, false],
    ['empty e-mail', { verificationId: 'v1', email: '', expiresAt: future }, false],
    ['unparseable expiry', { verificationId: 'v1', email: 'a@b.c', expiresAt: 'soon' }, false],
    ['not JSON', 'v1;a@b.c', false],
    ['JSON but not an object', '"v1"', false],
  ])('%s', (_name, stored, valid) => {
    localStorage.setItem(StorageKeys.emailVerification, typeof stored === 'string' ? stored : JSON.stringify(stored));
    const pending = readPendingVerification(now);
    if (valid) {
      expect(pending).toMatchObject({ verificationId: 'v1', email: 'a@b.c' });
      expect(typeof pending?.displayName).toBe('string');
      expect(localStorage.getItem(StorageKeys.emailVerification)).not.toBeNull();
    } else {
      expect(pending).toBeNull();
      expect(localStorage.getItem(StorageKeys.emailVerification)).toBeNull();
    }
  });
});

describe('account operations', () => {
  const user = { id: 'u-1', displayName: 'Ann' };

  it('register remembers the e-mail and the pending verification, sending values as typed', async () => {
    const service = fakeService({
      'POST /auth/email/register': { body: { verificationId: 'v9', expiresAt: future, devCode: '123456' } },
    });
    await register(' Ann@Example.com ', 'Ann', 'password1');
    expect(service.calls[0]?.body).toEqual({ email: ' Ann@Example.com ', displayName: 'Ann', password: 'password1' });
    expect(localStorage.getItem(StorageKeys.email)).toBe(' Ann@Example.com ');
    expect(JSON.parse(localStorage.getItem(StorageKeys.emailVerification) ?? '')).toEqual({
      verificationId: 'v9',
      email: ' Ann@Example.com ',
      displayName: 'Ann',
      expiresAt: future,
    });
    expect(hasSession()).toBe(false);
  });

  it('confirm and log-in store the token and drop the pending verification', async () => {
    fakeService({
      'POST /auth/email/confirm': { body: { token: 'tok-c', user } },
      'POST /auth/email/login': { body: { token: 'tok-l', user } },
    });
    localStorage.setItem(StorageKeys.emailVerification, '{}');
    await confirmEmail('v9', '123456');
    expect(getToken()).toBe('tok-c');
    expect(localStorage.getItem(StorageKeys.session)).toBe('tok-c');
    expect(localStorage.getItem(StorageKeys.emailVerification)).toBeNull();

    localStorage.setItem(StorageKeys.emailVerification, '{}');
    await loginWithEmail('ann@example.com', 'password1');
    expect(localStorage.getItem(StorageKeys.session)).toBe('tok-l');
    expect(localStorage.getItem(StorageKeys.email)).toBe('ann@example.com');
    expect(localStorage.getItem(StorageKeys.emailVerification)).toBeNull();
  });

  it('a failed log-in stores nothing', async () => {
    fakeService({ 'POST /auth/email/login': { status: 401, statusText: 'Unauthorized', body: { error: 'Invalid email or password' } } });
    await expect(loginWithEmail('ann@example.com', 'wrong')).rejects.toThrow('Invalid email or password');
    expect(hasSession()).toBe(false);
    expect(localStorage.getItem(StorageKeys.email)).toBeNull();
  });

  it('a complete Steam poll stores only the token', async () => {
    const service = fakeService({
      'GET /auth/steam/poll/at-1': { body: { status: 'pending' } },
      'GET /auth/steam/poll/at-2': { body: { status: 'complete', token: 'tok-s', user } },
    });
    localStorage.setItem(StorageKeys.email, 'kept@example.com');
    await pollSteamSignIn('at-1');
    expect(hasSession()).toBe(false);
    await pollSteamSignIn('at-2');
    expect(getToken()).toBe('tok-s');
    expect(localStorage.getItem(StorageKeys.email)).toBe('kept@example.com');
    expect(service.paths()).toEqual(['GET /auth/steam/poll/at-1', 'GET /auth/steam/poll/at-2']);
  });
});
