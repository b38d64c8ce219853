import { call } from './client';

export const getLatestRelease = (platform: string) => call('getLatestRelease', { query: `?platform=${encodeURIComponent(platform)}` });
