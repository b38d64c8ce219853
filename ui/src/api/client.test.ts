import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '../../test/fakeService';
import { pollSteamSignIn } from './auth';
import { listMessages, postMessage } from './chat';
import { ServiceBaseUrl, clearSession, hasSession, request } from './client';
import { acceptFriendRequest, deleteFriendship } from './friends';
import { getLobbyLaunch, joinLobby, startLobby, updateLobbyMember } from './lobbies';
import { getMatch } from './matches';
import { acceptRankedMatch, getRankedLadder, getRankedLaunch, joinRankedQueue, launchRankedMatch, lockRankedFaction } from './ranked';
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
    [
      'the service error text',
      { status: 409, statusText: 'Conflict', body: { error: 'Email already registered' } },
      'Email already registered',
    ],
    ['an empty error text as it is', { status: 400, statusText: 'Bad Request', body: { error: '' } }, ''],
    ['the status text without an error field', { status: 401, statusText: 'Unauthorized', body: { message: 'nope' } }, 'Unauthorized'],
    ['the status text for a body that is not JSON', { status: 502, statusText: 'Bad Gateway', raw: '<html>' }, 'Bad Gateway'],
    [
      'the status text when error is not text',
      { status: 500, statusText: 'Internal Server Error', body: { error: { code: 1 } } },
      'Internal Server Error',
    ],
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
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(failure)),
    );
    await expect(request('/lobbies')).rejects.toBe(failure);
  });
});

// Every wrapper that puts an id into its path, with the path it should ask for.
const idPaths: [string, (id: string) => Promise<unknown>, (segment: string) => string][] = [
  ['GET', (id) => pollSteamSignIn(id), (s) => `/auth/steam/poll/${s}`],
  ['POST', (id) => buyFactionWithCurrency(id), (s) => `/store/factions/${s}/buy`],
  ['POST', (id) => buyFactionWithCash(id), (s) => `/store/factions/${s}/cash`],
  ['PATCH', (id) => acceptFriendRequest(id), (s) => `/friends/${s}`],
  ['DELETE', (id) => deleteFriendship(id), (s) => `/friends/${s}`],
  ['GET', (id) => listMessages(id), (s) => `/chat/threads/${s}/messages`],
  ['POST', (id) => postMessage(id, 'hi'), (s) => `/chat/threads/${s}/messages`],
  ['POST', (id) => joinLobby(id), (s) => `/lobbies/${s}/join`],
  ['PATCH', (id) => updateLobbyMember(id, { ready: true }), (s) => `/lobbies/${s}/members/me`],
  ['POST', (id) => startLobby(id, '10.0.0.5'), (s) => `/lobbies/${s}/start`],
  ['GET', (id) => getLobbyLaunch(id), (s) => `/lobbies/${s}/launch`],
  ['GET', (id) => getMatch(id), (s) => `/matches/${s}`],
  ['POST', (id) => joinRankedQueue(id), (s) => `/ranked/queues/${s}/join`],
  ['POST', (id) => acceptRankedMatch(id), (s) => `/ranked/matches/${s}/accept`],
  ['POST', (id) => lockRankedFaction(id, 'orcs'), (s) => `/ranked/matches/${s}/faction`],
  ['POST', (id) => launchRankedMatch(id), (s) => `/ranked/matches/${s}/launch`],
  ['GET', (id) => getRankedLaunch(id), (s) => `/ranked/matches/${s}/launch`],
  ['GET', (id) => getRankedLadder(id, '?limit=5'), (s) => `/ranked/ladders/${s}?limit=5`],
];

describe('path parameters', () => {
  it.each([
    ['a plain id', 'lobby-1', 'lobby-1'],
    ['slashes', 'a/b/c', 'a%2Fb%2Fc'],
    ['a climb inside the id', '../admin', '..%2Fadmin'],
    ['a query and a fragment', 'x?y=1#z', 'x%3Fy%3D1%23z'],
    ['spaces', 'two words ', 'two%20words%20'],
    ['a percent sign', '100%', '100%25'],
    ['unicode', 'Ærø-星-💥', '%C3%86r%C3%B8-%E6%98%9F-%F0%9F%92%A5'],
  ])('every wrapper sends an id with %s as one encoded segment', async (_name, id, segment) => {
    const service = fakeService();
    for (const [, send] of idPaths) await send(id).catch(() => undefined);
    expect(service.paths()).toEqual(idPaths.map(([method, , path]) => `${method} ${path(segment)}`));
    // The browser's URL parser keeps each path as sent: nothing climbs out of its endpoint.
    const base = new URL(ServiceBaseUrl).pathname;
    for (const call of service.calls) expect(new URL(ServiceBaseUrl + call.path).pathname).toBe(base + call.path.split('?')[0]);
  });

  it.each(['', '.', '..'])('refuses the id %j in every wrapper without sending anything', async (id) => {
    const service = fakeService();
    for (const [, send] of idPaths) await expect(send(id)).rejects.toThrow(`${JSON.stringify(id)} is not a usable`);
    expect(service.calls).toEqual([]);
  });

  it('sends a body only where the endpoint takes one', async () => {
    const service = fakeService({
      'POST /store/factions/undead/buy': { body: {} },
      'POST /store/factions/undead/cash': { body: {} },
      'PATCH /friends/f1': { body: {} },
    });
    await buyFactionWithCurrency('undead');
    await buyFactionWithCash('undead');
    await acceptFriendRequest('f1');
    expect(service.calls.map((c) => c.body)).toEqual([undefined, {}, { status: 'accepted' }]);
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

  it('uses the six agreed storage keys', () => {
    expect(Object.values(StorageKeys).sort()).toEqual([
      'korva.activeMatchId.v1',
      'korva.downloadLimit.v1',
      'korva.email.v1',
      'korva.emailVerification.v1',
      'korva.hostEndpoint.v1',
      'korva.session.v2',
    ]);
  });
});
