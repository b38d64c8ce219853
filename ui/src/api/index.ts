export { ServiceBaseUrl, ServiceClient, clearSession, hasSession, request } from './client';
export type { RequestOptions } from './client';
export { StorageKeys } from './storage';
