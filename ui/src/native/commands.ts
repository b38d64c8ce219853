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

// The check of the installed files against the record the install wrote beside the marker.
export interface VerifyReport {
  // False for a game installed before records were kept: only a repair can help then.
  recorded: boolean;
  files: number;
  missing: string[];
  changed: string[];
  // Reported only; the launcher never deletes them.
  extra: string[];
}

export type AttentionKind = 'match' | 'lobby' | 'message' | 'install';

export interface AttentionAlert {
  kind: AttentionKind;
  title: string;
  body: string;
}

// What the updater offers; null when the launcher is current.
export interface LauncherUpdateOffer {
  version: string;
  currentVersion?: string;
  notes?: string;
  pubDate?: string;
}

type NoArgs = Record<string, never>;

// The one table of every name the page may call: argument objects, answers and the failure codes a caller
// may branch on are derived from it everywhere else. `args` is the whole object handed to invoke.
export interface NativeCommandMap {
  install_game_update: {
    args: { manifest: ReleaseManifest };
    result: InstalledGame;
    errors: 'paused' | 'canceled' | 'checksum_mismatch' | 'no_space';
  };
  launch_korva: { args: { args: LaunchArgs }; result: null; errors: never };
  launch_singleplayer: { args: { args: SinglePlayerLaunchArgs }; result: null; errors: never };
  launcher_log_path: { args: NoArgs; result: string; errors: never };
  'downloads:pause': { args: NoArgs; result: null; errors: never };
  'downloads:cancel': { args: NoArgs; result: null; errors: never };
  'downloads:set_limit': { args: { bytesPerSecond: number }; result: { bytesPerSecond: number }; errors: never };
  'downloads:verify': { args: NoArgs; result: VerifyReport; errors: never };
  'downloads:repair': { args: NoArgs; result: null; errors: never };
  verify_game_files: { args: NoArgs; result: VerifyReport; errors: never };
  'updater:check': { args: NoArgs; result: LauncherUpdateOffer | null; errors: never };
  'updater:download_and_install': { args: NoArgs; result: { version: string }; errors: never };
  'attention:request': { args: AttentionAlert; result: { shown: boolean }; errors: never };
  'folders:open_logs': { args: NoArgs; result: null; errors: 'not_found' };
  'folders:open_game': { args: NoArgs; result: null; errors: 'not_found' };
  'session:keyring': {
    args: { op: 'read' } | { op: 'write'; token: string } | { op: 'clear' };
    result: { token: string | null } | null;
    errors: 'unavailable';
  };
}

export type NativeCommand = keyof NativeCommandMap;
export type NativeArgs<C extends NativeCommand> = NativeCommandMap[C]['args'];
export type NativeResult<C extends NativeCommand> = NativeCommandMap[C]['result'];

// Codes any call may fail with: no code of its own, an unknown name, undecodable arguments, a call from
// another origin or frame, an internal fault; a host row outside the window.
export type CommonErrorCode = 'failed' | 'unknown_command' | 'invalid_args' | 'refused' | 'internal' | 'host_only';
export type NativeErrorCode<C extends NativeCommand = NativeCommand> = CommonErrorCode | NativeCommandMap[C]['errors'];

// How a call fails: callers branch on the code and show the text.
export interface NativeFailure<Code extends string = NativeErrorCode> {
  readonly code: Code;
  readonly text: string;
}

// What the native side says of each row (`korva-bridge --commands` prints its own table; a test compares the
// two). argumentKey null: the argument object itself is the row's value; host: answered only in the window.
export const NativeCommandTable = {
  install_game_update: { argumentKey: 'manifest', thread: 'worker', host: false },
  launch_korva: { argumentKey: 'args', thread: 'ui', host: false },
  launch_singleplayer: { argumentKey: 'args', thread: 'ui', host: false },
  launcher_log_path: { argumentKey: null, thread: 'ui', host: false },
  'downloads:pause': { argumentKey: null, thread: 'ui', host: false },
  'downloads:cancel': { argumentKey: null, thread: 'ui', host: false },
  'downloads:set_limit': { argumentKey: null, thread: 'ui', host: false },
  'downloads:verify': { argumentKey: null, thread: 'worker', host: false },
  'downloads:repair': { argumentKey: null, thread: 'worker', host: false },
  verify_game_files: { argumentKey: null, thread: 'worker', host: false },
  'updater:check': { argumentKey: null, thread: 'worker', host: true },
  'updater:download_and_install': { argumentKey: null, thread: 'worker', host: true },
  'attention:request': { argumentKey: null, thread: 'ui', host: true },
  'folders:open_logs': { argumentKey: null, thread: 'ui', host: true },
  'folders:open_game': { argumentKey: null, thread: 'ui', host: true },
  'session:keyring': { argumentKey: null, thread: 'worker', host: true },
} as const satisfies {
  [C in NativeCommand]: { argumentKey: (keyof NativeArgs<C> & string) | null; thread: 'ui' | 'worker'; host: boolean };
};
