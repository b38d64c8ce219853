import { invokeHost, isDesktopHost } from '../native/host';
import { StorageKeys, readStored, removeStored, writeStored } from './storage';

// The session token lives in memory for the page's life. In the launcher window it outlives the page in the
// system's keyring, through the host, and never in the page's storage; in a plain browser (the preview) it is
// mirrored in local storage. A token an older launcher left in local storage moves to the keyring once.
let token = '';
// False while no keyring answers: sign-in then lasts only as long as the page.
let remembered = true;
// Bumped by every sign-in and sign-out, so a keyring answer that arrives after one of them changes nothing.
let generation = 0;
let ready: Promise<void> = Promise.resolve();

async function keep(value: string): Promise<void> {
  try {
    await invokeHost('session:keyring', { op: 'write', token: value });
    remembered = true;
  } catch {
    remembered = false;
  }
}

async function loadFromKeyring(): Promise<void> {
  const started = generation;
  const legacy = readStored(StorageKeys.session);
  if (legacy) {
    removeStored(StorageKeys.session);
    token = legacy;
    await keep(legacy);
    return;
  }
  try {
    const answer = (await invokeHost('session:keyring', { op: 'read' })) as { token?: unknown } | null;
    if (generation === started && typeof answer?.token === 'string' && answer.token) token = answer.token;
    remembered = true;
  } catch {
    remembered = false;
  }
}

export function loadTokenFromStorage(): void {
  if (isDesktopHost()) {
    ready = loadFromKeyring();
    return;
  }
  token = readStored(StorageKeys.session) ?? '';
  remembered = true;
  ready = Promise.resolve();
}

// Settles once the token kept from an earlier run is known (at once outside the launcher window).
export function tokenLoaded(): Promise<void> {
  return ready;
}

export function getToken(): string {
  return token;
}

// Whether sign-in outlives this page; false while no keyring answers.
export function sessionRemembered(): boolean {
  return remembered;
}

export function setToken(value: string): void {
  generation += 1;
  token = value;
  if (isDesktopHost()) {
    removeStored(StorageKeys.session);
    ready = keep(value);
  } else {
    writeStored(StorageKeys.session, value);
  }
}

export function forgetToken(): void {
  generation += 1;
  token = '';
  removeStored(StorageKeys.session);
  if (isDesktopHost()) void invokeHost('session:keyring', { op: 'clear' }).catch(() => undefined);
}

loadTokenFromStorage();
