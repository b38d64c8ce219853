import { vi } from 'vitest';
import { ServiceBaseUrl } from '../src/api/config';

export interface RecordedCall {
  method: string;
  path: string;
  headers: Headers;
  body: unknown;
}

type Reply = { status?: number; statusText?: string; body?: unknown; raw?: string };
type Route = Reply | ((call: RecordedCall) => Reply | Promise<Reply>);

// A stand-in for the service behind fetch: routes by "METHOD /path", records every call.
export function fakeService(routes: Record<string, Route> = {}) {
  const calls: RecordedCall[] = [];
  const table = new Map(Object.entries(routes));
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    if (!url.startsWith(ServiceBaseUrl)) throw new TypeError(`unexpected URL ${url}`);
    const path = url.slice(ServiceBaseUrl.length);
    const method = init.method ?? 'GET';
    const call: RecordedCall = {
      method,
      path,
      headers: new Headers(init.headers),
      body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
    };
    calls.push(call);
    const route = table.get(`${method} ${path}`);
    if (!route) return new Response(JSON.stringify({ error: `no route ${method} ${path}` }), { status: 404, statusText: 'Not Found' });
    const reply = typeof route === 'function' ? await route(call) : route;
    const text = reply.raw ?? JSON.stringify(reply.body ?? {});
    return new Response(text, { status: reply.status ?? 200, statusText: reply.statusText ?? 'OK' });
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    calls,
    fetch: fetchMock,
    route(key: string, reply: Route) {
      table.set(key, reply);
    },
    paths: () => calls.map((call) => `${call.method} ${call.path}`),
  };
}

export function profileFixture(overrides: Partial<import('@korva/contracts').PlayerProfile> = {}) {
  const unlock = { unlocked: true, reason: '', progress: 1, target: 1 };
  return {
    id: 'u-1',
    displayName: 'Ann',
    ratings: [],
    onboarding: { tutorialRecommended: true },
    progression: {
      wallet: { softCurrency: 100 },
      quests: [],
      unlocks: { quickplay1v1: unlock, quickplayTeam: unlock, ranked: {} },
      accessibleFactionCount: 3,
      rankedRequiredFactionAccess: 8,
    },
    ...overrides,
  };
}
