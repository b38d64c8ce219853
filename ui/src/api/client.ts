import { SERVICE_ROUTES, servicePath, type Answer, type PathParams, type RequestBody, type ServiceOperation } from '@korva/contracts';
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

type HasParams<Op extends ServiceOperation> = [keyof PathParams<Op>] extends [never] ? false : true;
/** What one operation takes: its path parameters (when its path has any), a ready query ("?…") and its body. */
export type CallArgs<Op extends ServiceOperation> = (HasParams<Op> extends true ? { params: PathParams<Op> } : { params?: undefined }) & {
  query?: string;
  body?: RequestBody<Op>;
};

// Every wrapper goes through here: method and path come from the shared endpoint table, each path parameter encoded one way.
export async function call<Op extends ServiceOperation>(
  op: Op,
  ...[args = {} as CallArgs<Op>]: HasParams<Op> extends true ? [args: CallArgs<Op>] : [args?: CallArgs<Op>]
): Promise<Answer<Op>> {
  // A refused id rejects this call like any other failure, before anything is sent.
  const path = servicePath(op, (args.params ?? {}) as PathParams<Op>) + (args.query ?? '');
  return request<Answer<Op>>(path, {
    method: SERVICE_ROUTES[op].method,
    body: args.body === undefined ? undefined : jsonBody(args.body),
  });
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
