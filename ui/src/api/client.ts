import { ServiceBaseUrl } from './config';
import { StorageKeys, removeStored } from './storage';
import { forgetToken, getToken } from './tokenStore';

export { ServiceBaseUrl };

export interface RequestOptions {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
}

function errorText(data: unknown): string | undefined {
  if (data !== null && typeof data === 'object' && 'error' in data) {
    const text = (data as { error: unknown }).error;
    if (typeof text === 'string') return text;
  }
  return undefined;
}

// Every service call goes through here: JSON both ways, the bearer token when one is held.
export async function request<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  const headers = new Headers();
  headers.set('content-type', 'application/json');
  const token = getToken();
  if (token) headers.set('authorization', `Bearer ${token}`);
  for (const [name, value] of Object.entries(options.headers ?? {})) headers.set(name, value);

  const response = await fetch(ServiceBaseUrl + path, {
    method: options.method ?? 'GET',
    headers,
    body: options.body,
  });

  if (!response.ok) {
    let message = response.statusText;
    try {
      message = errorText(await response.json()) ?? message;
    } catch {
      // Not JSON: the status text is all there is to say.
    }
    throw new Error(message);
  }
  // The service answers every success with JSON, so an unreadable body is a failure, not an empty result.
  return (await response.json()) as T;
}

export function jsonBody(value: unknown): string {
  return JSON.stringify(value);
}

export function hasSession(): boolean {
  return getToken() !== '';
}

// Sign-out keeps the host endpoint; the shell removes the active match id itself.
export function clearSession(): void {
  forgetToken();
  removeStored(StorageKeys.email);
  removeStored(StorageKeys.emailVerification);
}

export const ServiceClient = { request, hasSession, clearSession, baseUrl: ServiceBaseUrl };
