import { afterEach, describe, expect, it, vi } from 'vitest';
import { requestAttention } from './attention';

afterEach(() => {
  delete window.__KORVA_HOST__;
});

const alert = { kind: 'match', title: 'Match found', body: 'Ranked Duel' } as const;

describe('requestAttention', () => {
  it('hands the alert to the host under its own name', async () => {
    const invoke = vi.fn(async () => ({ shown: true }));
    window.__KORVA_HOST__ = { invoke };
    await expect(requestAttention(alert)).resolves.toBeUndefined();
    expect(invoke).toHaveBeenCalledWith('attention:request', { kind: 'match', title: 'Match found', body: 'Ranked Duel' });
  });

  it('does nothing in the browser preview', async () => {
    await expect(requestAttention(alert)).resolves.toBeUndefined();
  });

  it("turns the host's plain-text refusal into an Error with that text", async () => {
    window.__KORVA_HOST__ = { invoke: vi.fn(async () => Promise.reject('attention kind must be one of match, lobby, message, install')) };
    const failure = await requestAttention(alert).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe('attention kind must be one of match, lobby, message, install');
  });
});
