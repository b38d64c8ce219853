import type { Answer } from '@korva/contracts';
import { request } from './client';

export const getLatestRelease = (platform: string) =>
  request<Answer<'getLatestRelease'>>(`/releases/latest?platform=${encodeURIComponent(platform)}`);
