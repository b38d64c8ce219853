import type { NativeArgs, NativeCommand, NativeResult } from './commands';
import { invokeHost } from './host';

export type { InstalledGame, LaunchArgs, NativeCommandMap, SinglePlayerLaunchArgs } from './commands';
export { BrowserPreviewError, isDesktopHost } from './host';

export function invokeNative<C extends NativeCommand>(name: C, args: NativeArgs<C>): Promise<NativeResult<C>> {
  return invokeHost(name, args as Record<string, unknown>) as Promise<NativeResult<C>>;
}

export const native = {
  installGameUpdate: (args: NativeArgs<'install_game_update'>) => invokeNative('install_game_update', args),
  launchKorva: (args: NativeArgs<'launch_korva'>) => invokeNative('launch_korva', args),
  launchSingleplayer: (args: NativeArgs<'launch_singleplayer'>) => invokeNative('launch_singleplayer', args),
  launcherLogPath: () => invokeNative('launcher_log_path', {}),
};
