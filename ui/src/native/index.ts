import type { NativeArgs, NativeCommand, NativeResult } from './commands';
import { invokeHost } from './host';

export type { InstalledGame, LaunchArgs, NativeCommandMap, NativeErrorCode, NativeFailure, SinglePlayerLaunchArgs } from './commands';
export { NativeError, asError, failureCode } from './failure';
export { BrowserPreviewError, isDesktopHost } from './host';

export type Invoke = (name: string, args: Record<string, unknown>) => Promise<unknown>;

export function invokeNative<C extends NativeCommand>(name: C, args: NativeArgs<C>, invoke: Invoke = invokeHost): Promise<NativeResult<C>> {
  return invoke(name, args as Record<string, unknown>) as Promise<NativeResult<C>>;
}

// The four launcher commands over any transport: the host bridge in the window, a recording double in tests.
export function nativeCommands(invoke: Invoke = invokeHost) {
  return {
    installGameUpdate: (args: NativeArgs<'install_game_update'>) => invokeNative('install_game_update', args, invoke),
    launchKorva: (args: NativeArgs<'launch_korva'>) => invokeNative('launch_korva', args, invoke),
    launchSingleplayer: (args: NativeArgs<'launch_singleplayer'>) => invokeNative('launch_singleplayer', args, invoke),
    launcherLogPath: () => invokeNative('launcher_log_path', {}, invoke),
  };
}

export type NativeCommands = ReturnType<typeof nativeCommands>;

export const native: NativeCommands = nativeCommands();
