import { StorageKeys, readStored, writeStored } from '../api/storage';

// Build settings; development builds host matches on this machine.
export const DefaultHostEndpoint: string = import.meta.env.VITE_DEFAULT_HOST_ENDPOINT || '127.0.0.1:7777';
export const QuickTunnelDomain: string = import.meta.env.VITE_QUICK_TUNNEL_DOMAIN || 'trycloudflare.com';

// A throwaway tunnel address from an earlier session would point players at a dead host.
export function initialHostEndpoint(defaults = { endpoint: DefaultHostEndpoint, tunnelDomain: QuickTunnelDomain }): string {
  const stored = readStored(StorageKeys.hostEndpoint);
  if (!stored || (defaults.tunnelDomain && stored.includes(defaults.tunnelDomain))) {
    writeStored(StorageKeys.hostEndpoint, defaults.endpoint);
    return defaults.endpoint;
  }
  return stored;
}

export function storeHostEndpoint(value: string): void {
  writeStored(StorageKeys.hostEndpoint, value);
}

export function withDefaultPort(endpoint: string): string {
  return endpoint.includes(':') ? endpoint : `${endpoint}:7777`;
}
