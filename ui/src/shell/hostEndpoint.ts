import { StorageKeys } from '../api/storage';
import type { ShellStorage } from './deps';

// Build settings; development builds host matches on this machine.
export const DefaultHostEndpoint: string = import.meta.env.VITE_DEFAULT_HOST_ENDPOINT || '127.0.0.1:7777';
export const QuickTunnelDomain: string = import.meta.env.VITE_QUICK_TUNNEL_DOMAIN || 'trycloudflare.com';

// A throwaway tunnel address from an earlier session would point players at a dead host.
export function initialHostEndpoint(
  storage: ShellStorage,
  defaults = { endpoint: DefaultHostEndpoint, tunnelDomain: QuickTunnelDomain },
): string {
  const stored = storage.read(StorageKeys.hostEndpoint);
  if (!stored || (defaults.tunnelDomain && stored.includes(defaults.tunnelDomain))) {
    storage.write(StorageKeys.hostEndpoint, defaults.endpoint);
    return defaults.endpoint;
  }
  return stored;
}
