import type { ReleaseManifest } from '../model/records';

// `launch_korva`'s record: every value is text, numbers as decimal text.
export interface LaunchArgs {
  mode: 'korva';
  role: string;
  matchId: string;
  authToken: string;
  server: string;
  team: string;
  faction: string;
  matchFactions: string;
  displayName: string;
  reportUrl: string;
}

// `launch_singleplayer`'s record; the native side normalises mode, factions and rounds.
export interface SinglePlayerLaunchArgs {
  matchId: string;
  authToken: string;
  playerFaction: string;
  enemyFaction: string;
  displayName: string;
  mode: string;
  rounds: string;
  reportUrl: string;
}

export interface InstalledGame {
  version: string;
  executable: string;
}

// The one table of native commands: argument objects and answers are derived from it everywhere else.
export interface NativeCommandMap {
  install_game_update: { args: { manifest: ReleaseManifest }; result: InstalledGame };
  launch_korva: { args: { args: LaunchArgs }; result: null };
  launch_singleplayer: { args: { args: SinglePlayerLaunchArgs }; result: null };
  launcher_log_path: { args: Record<string, never>; result: string };
}

export type NativeCommand = keyof NativeCommandMap;

type ArgumentKey<C extends NativeCommand> = string extends keyof NativeCommandMap[C]['args'] ? null : keyof NativeCommandMap[C]['args'];
// What the native side says of each command (`korva-bridge --commands` prints its own table; a test compares the two).
export const NativeCommandTable = {
  install_game_update: { argumentKey: 'manifest', thread: 'worker' },
  launch_korva: { argumentKey: 'args', thread: 'ui' },
  launch_singleplayer: { argumentKey: 'args', thread: 'ui' },
  launcher_log_path: { argumentKey: null, thread: 'ui' },
} as const satisfies { [C in NativeCommand]: { argumentKey: ArgumentKey<C>; thread: 'ui' | 'worker' } };
export type NativeArgs<C extends NativeCommand> = NativeCommandMap[C]['args'];
export type NativeResult<C extends NativeCommand> = NativeCommandMap[C]['result'];
