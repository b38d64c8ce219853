import { describe, expect, it } from 'vitest';
import { DefaultDownloadLimit, limitBytesPerSecond, parseDownloadLimit } from './downloadLimit';

describe('the stored download limit', () => {
  it.each([
    ['nothing stored', null, DefaultDownloadLimit],
    ['not JSON', 'fast', DefaultDownloadLimit],
    ['a limit', '{"enabled":true,"megabytesPerSecond":2.5}', { enabled: true, megabytesPerSecond: 2.5 }],
    ['a rate below the least', '{"enabled":true,"megabytesPerSecond":0}', { enabled: true, megabytesPerSecond: 0.1 }],
    ['a rate above the most', '{"enabled":true,"megabytesPerSecond":1e9}', { enabled: true, megabytesPerSecond: 1000 }],
    ['a rate that is no number', '{"enabled":"yes","megabytesPerSecond":"9"}', DefaultDownloadLimit],
  ])('%s reads as a usable limit', (_label, text, expected) => {
    expect(parseDownloadLimit(text)).toEqual(expected);
  });

  it.each([
    [{ enabled: false, megabytesPerSecond: 5 }, 0],
    [{ enabled: true, megabytesPerSecond: 5 }, 5_000_000],
    [{ enabled: true, megabytesPerSecond: 0.04 }, 100_000],
  ])('%j is %i bytes per second', (limit, bytes) => {
    expect(limitBytesPerSecond(limit)).toBe(bytes);
  });
});
