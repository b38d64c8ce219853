import type { CampaignStage } from './singlePlayer';
import type { LaunchToken } from './records';

export type SinglePlayerLaunchMode = 'campaign' | 'tutorial';

// Starts the game for a match token; `once` leaves a match alone that this launcher already started.
export type LaunchMultiplayer = (token: LaunchToken, options?: { once?: boolean }) => Promise<void>;

export type LaunchSinglePlayer = (
  playerIndex: number,
  stageOrEnemy?: CampaignStage | number,
  mode?: SinglePlayerLaunchMode,
) => Promise<void>;

// The player's own token in an answer that hands one to every member; undefined when it carries none for them.
export function ownLaunchToken(answer: { launchTokens?: LaunchToken[] } | null | undefined, userId: string): LaunchToken | undefined {
  const tokens = Array.isArray(answer?.launchTokens) ? answer.launchTokens : [];
  return tokens.find((entry) => entry.userId === userId);
}

export function withDefaultPort(endpoint: string): string {
  return endpoint.includes(':') ? endpoint : `${endpoint}:7777`;
}

export function platformName(platform: string = typeof navigator === 'undefined' ? '' : navigator.platform): string {
  const lower = platform.toLowerCase();
  if (lower.includes('mac')) return 'macos';
  if (lower.includes('win')) return 'windows';
  return 'linux';
}
