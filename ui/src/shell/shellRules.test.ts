import { describe, expect, it } from 'vitest';
import { StorageKeys } from '../api/storage';
import { DemoLobbies } from '../model/play';
import type { Lobby, ReleaseManifest } from '../model/records';
import { downloadUrl, selectedLobby } from './derived';
import { platformName, withDefaultPort } from '../model/launch';
import { readStored, removeStored, writeStored } from '../api/storage';
import { initialHostEndpoint } from './hostEndpoint';
import { NavigationItems } from './navigation';
import { ViewTitles } from '../model/navigation';

const defaults = { endpoint: 'play.example.net:443', tunnelDomain: 'tunnel.example' };

describe('HostEndpoint', () => {
  it.each([
    ['missing', null, 'play.example.net:443', 'play.example.net:443'],
    ['empty', '', 'play.example.net:443', 'play.example.net:443'],
    ['a quick-tunnel address', 'abc-def.tunnel.example:443', 'play.example.net:443', 'play.example.net:443'],
    ['a player address', '10.0.0.5', '10.0.0.5', '10.0.0.5'],
  ])('stored value %s', (_name, stored, value, storedAfter) => {
    if (stored !== null) localStorage.setItem(StorageKeys.hostEndpoint, stored);
    expect(initialHostEndpoint({ read: readStored, write: writeStored, remove: removeStored }, defaults)).toBe(value);
    expect(localStorage.getItem(StorageKeys.hostEndpoint)).toBe(storedAfter);
  });

  it.each([
    ['10.0.0.5', '10.0.0.5:7777'],
    ['10.0.0.5:9000', '10.0.0.5:9000'],
    ['host.example', 'host.example:7777'],
  ])('withDefaultPort(%s) = %s', (endpoint, shown) => {
    expect(withDefaultPort(endpoint)).toBe(shown);
  });
});

describe('selectedLobby', () => {
  const lobby = (id: string, members: string[]): Lobby => ({
    ...(DemoLobbies[0] as Lobby),
    id,
    members: members.map((userId) => ({ userId, displayName: userId, team: 0, slot: 0, factionId: null, ready: false, isHost: false })),
  });
  const list = [lobby('a', ['x']), lobby('b', ['me']), lobby('c', [])];

  it.each([
    ['the active lobby first', list, 'c', 'me', 'c'],
    ['else the lobby the player is in', list, 'gone', 'me', 'b'],
    ['else the first lobby', list, '', 'nobody', 'a'],
    ['nothing from an empty list', [], 'a', 'me', undefined],
  ])('%s', (_name, lobbies, active, userId, id) => {
    expect(selectedLobby(lobbies, active, userId)?.id).toBe(id);
  });
});

describe('downloadUrl', () => {
  const manifest = (artifacts: ReleaseManifest['artifacts']): ReleaseManifest => ({
    gameVersion: '1.0.0',
    launcherVersion: '0.1.14',
    artifacts,
  });
  const art = { platform: 'windows', url: 'https://cdn/whole.zip', sha256: 'x' };

  it.each([
    ['no manifest', null, undefined],
    ['no game artifact', manifest([{ ...art, kind: 'launcher' }]), undefined],
    [
      'an unchunked game',
      manifest([
        { ...art, kind: 'launcher', url: 'https://cdn/l.exe' },
        { ...art, kind: 'game' },
      ]),
      'https://cdn/whole.zip',
    ],
    [
      'a chunked game links its first chunk',
      manifest([
        {
          ...art,
          kind: 'game',
          chunks: [
            { index: 0, url: 'https://cdn/part0', sha256: 'a' },
            { index: 1, url: 'https://cdn/part1', sha256: 'b' },
          ],
        },
      ]),
      'https://cdn/part0',
    ],
    ['an empty chunk list counts as unchunked', manifest([{ ...art, kind: 'game', chunks: [] }]), 'https://cdn/whole.zip'],
  ])('%s', (_name, value, url) => {
    expect(downloadUrl(value)).toBe(url);
  });
});

describe('platformName', () => {
  it.each([
    ['MacIntel', 'macos'],
    ['Win32', 'windows'],
    ['Linux x86_64', 'linux'],
    ['', 'linux'],
  ])('%s gives %s', (platform, name) => {
    expect(platformName(platform)).toBe(name);
  });
});

describe('navigation', () => {
  it('has eleven buttons in order, none for the post-game view', () => {
    expect(NavigationItems.map((item) => item.label)).toEqual([
      'Home',
      'Bootcamp',
      'Single Player',
      'Multiplayer',
      'Ranked',
      'Shop',
      'Lobbies',
      'Friends',
      'Chat',
      'History',
      'Settings',
    ]);
    expect(NavigationItems.some((item) => item.view === 'postgame')).toBe(false);
    expect([ViewTitles.postgame, ViewTitles.lobbies, ViewTitles.home]).toEqual(['Post Game', 'Custom Lobbies', 'Command Center']);
  });
});
