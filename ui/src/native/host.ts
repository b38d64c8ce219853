// What the desktop host injects into the page before any script runs. invoke rejects with a frozen
// NativeFailure {code, text} (see ./commands); test doubles may reject with plain text.
export interface KorvaHostBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  // Announcements of the native side under one name; answers the function that stops listening.
  on?(name: string, listener: (value: unknown) => void): () => void;
}

declare global {
  interface Window {
    __KORVA_HOST__?: KorvaHostBridge;
  }
}

function hostBridge(): KorvaHostBridge | undefined {
  const bridge = typeof window === 'undefined' ? undefined : window.__KORVA_HOST__;
  return bridge && typeof bridge.invoke === 'function' ? bridge : undefined;
}

// Looked up on every call: the marker is the host's, and tests install and remove it freely.
export function isDesktopHost(): boolean {
  return hostBridge() !== undefined;
}

export class BrowserPreviewError extends Error {
  constructor(command: string) {
    super(`${command} is only available in the Korva desktop launcher`);
    this.name = 'BrowserPreviewError';
  }
}

// Rejections pass through untouched: the host rejects with the native failure's {code, text}.
export function invokeHost(name: string, args: Record<string, unknown>): Promise<unknown> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject(new BrowserPreviewError(name));
  try {
    return Promise.resolve(bridge.invoke(name, args));
  } catch (failure) {
    return Promise.reject(failure);
  }
}

// Listens to one kind of announcement from the host; outside the launcher window there are none.
export function onHostEvent(name: string, listener: (value: unknown) => void): () => void {
  const bridge = hostBridge();
  if (!bridge || typeof bridge.on !== 'function') return () => undefined;
  return bridge.on(name, listener);
}
