import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '../../test/fakeService';
import { clearSession, hasSession, request } from './client';
import { acceptFriendRequest } from './friends';
import { listMessages } from './chat';
import { StorageKeys } from './storage';
import { buyFactionWithCash, buyFactionWithCurrency } from './store';
import { forgetToken, loadTokenFromStorage, setToken } from './tokenStore';

beforeEach(() => forgetToken());
afterEach(() => vi.unstubAllGlobals());

describe('request', () => {
  it('sends JSON content type on every method and the bearer token only when one is held', async () => {
    const service = fakeService({ 'GET /me/profile': { body: {} }, 'DELETE /friends/f1': { body: {} } });
    await request('/me/profile');
    setToken('tok-1');
    await request('/friends/f1', { method: 'DELETE' });

    const [anonymous, signedIn] = service.calls;
    expect(anonymous?.headers.get('content-type')).toBe('application/json');
    expect(anonymous?.headers.has('authorization')).toBe(false);
    expect(signedIn?.headers.get('content-type')).toBe('application/json');
    expect(signedIn?.headers.get('authorization')).toBe('Bearer tok-1');
    expect(signedIn?.method).toBe('DELETE');
  });

  it('lets the caller override a header and sends method and body unchanged', async () => {
    const service = fakeService({ 'POST /x': { body: { ok: true } } });
    setToken('t');
    const answer = await request('/x', { method: 'POST', body: '{"a":1}', headers: { Authorization: 'Bearer other' } });
    expect(answer).toEqual({ ok: true });
    expect(service.calls[0]?.headers.get('authorization')).toBe('Bearer other');
    expect(service.calls[0]?.body).toEqual({ a: 1 });
  });

  it.each([
    ['the service error text', { status: 409, statusText: 'Conflict', body: { error: 'Email already registered' } }, 'Email already registered'],
    ['an empty error text as it is', { status: 400, statusText: 'Bad Request', body: { error: '' } }, ''],
    ['the status text without an error field', { status: 401, statusText: 'Unauthorized', body: { message: 'nope' } }, 'Unauthorized'],
    ['the status text for a body that is not JSON', { status: 502, statusText: 'Bad Gateway', raw: '<html>' }, 'Bad Gateway'],
    ['the status text when error is not text', { status: 500, statusText: 'Internal Server Error', body: { error: { code: 1 } } }, 'Internal Server Error'],
  ])('fails with %s', async (_name, reply, message) => {
    fakeService({ 'GET /me/profile': reply });
    const failure = await request('/me/profile').catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
  });

  it('fails a success answer whose body does not parse', async () => {
    fakeService({ 'GET /lobbies': { raw: 'not json' } });
    await expect(request('/lobbies')).rejects.toBeInstanceOf(Error);
  });

  it('passes a network failure through unchanged', async () => {
    const failure = new TypeError('Failed to fetch');
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(failure)));
    await expect(request('/lobbies')).rejects.toBe(failure);
  });
});

describe('path building', () => {
  it('percent-encodes store faction ids and chat thread ids but inserts friendship ids as they are', async () => {
    const service = fakeService({
      'POST /store/factions/a%2Fb%3Fc/buy': { body: {} },
      'POST /store/factions/x%20y/cash': { body: {} },
      'GET /chat/threads/lobby%3A1%2F2/messages': { body: [] },
      'PATCH /friends/f/1': { body: {} },
    });
    await buyFactionWithCurrency('a/b?c');
    await buyFactionWithCash('x y');
    await listMessages('lobby:1/2');
    await acceptFriendRequest('f/1');
    expect(service.paths()).toEqual([
      'POST /store/factions/a%2Fb%3Fc/buy',
      'POST /store/factions/x%20y/cash',
      'GET /chat/threads/lobby%3A1%2F2/messages',
      'PATCH /friends/f/1',
    ]);
    expect(service.calls[0]?.body).toBeUndefined();
    expect(service.calls[1]?.body).toEqual({});
    expect(service.calls[3]?.body).toEqual({ status: 'accepted' });
  });
});

describe('session and storage', () => {
  it('holds a token found in storage at load before any request', () => {
    localStorage.setItem(StorageKeys.session, 'stored-token');
    loadTokenFromStorage();
    expect(hasSession()).toBe(true);
  });

  it('clearSession forgets token, e-mail and pending verification but keeps host endpoint and match id', async () => {
    setToken('tok');
    localStorage.setItem(StorageKeys.email, 'ann@example.com');
    localStorage.setItem(StorageKeys.emailVerification, '{}');
    localStorage.setItem(StorageKeys.hostEndpoint, '10.0.0.5');
    localStorage.setItem(StorageKeys.activeMatchId, 'm-1');

    clearSession();

    expect(hasSession()).toBe(false);
    expect(localStorage.getItem(StorageKeys.session)).toBeNull();
    expect(localStorage.getItem(StorageKeys.email)).toBeNull();
    expect(localStorage.getItem(StorageKeys.emailVerification)).toBeNull();
    expect(localStorage.getItem(StorageKeys.hostEndpoint)).toBe('10.0.0.5');
    expect(localStorage.getItem(StorageKeys.activeMatchId)).toBe('m-1');

    const service = fakeService({ 'GET /friends': { body: [] } });
    await request('/friends');
    expect(service.calls[0]?.headers.has('authorization')).toBe(false);
  });

  it('uses the five agreed storage keys', () => {
    expect(Object.values(StorageKeys).sort()).toEqual([
      'korva.activeMatchId.v1',
      'korva.email.v1',
      'korva.emailVerification.v1',
      'korva.hostEndpoint.v1',
      'korva.session.v2',
    ]);
  });
});
