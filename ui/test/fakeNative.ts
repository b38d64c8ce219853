import { nativeCommands } from '../src/native';
import type { NativeCommandMap, NativeErrorCode } from '../src/native';

type Command = keyof NativeCommandMap;
// A fixed answer, or a function of the arguments that answers or throws ({code, text}, as the host does).
type Reply = unknown | ((args: Record<string, unknown>) => unknown);

export interface NativeCall {
  name: string;
  args: Record<string, unknown>;
}

// An in-memory double of the host bridge's invoke: records every call, answers or fails as the test says.
export function fakeNative(replies: Partial<Record<Command, Reply>> = {}) {
  const calls: NativeCall[] = [];
  const listeners = new Map<string, Set<(value: unknown) => void>>();
  const on = (name: string, listener: (value: unknown) => void) => {
    const set = listeners.get(name) ?? new Set();
    listeners.set(name, set);
    set.add(listener);
    return () => void set.delete(listener);
  };
  const table = new Map<string, Reply>(Object.entries(replies));
  const invoke = async (name: string, args: Record<string, unknown>): Promise<unknown> => {
    calls.push({ name, args });
    if (!table.has(name)) throw `unknown command ${name}`;
    const reply = table.get(name);
    return typeof reply === 'function' ? (reply as (args: Record<string, unknown>) => unknown)(args) : reply;
  };
  return {
    calls,
    invoke,
    commands: nativeCommands(invoke),
    reply(name: Command, value: Reply) {
      table.set(name, value);
    },
    names: () => calls.map((call) => call.name),
    // Puts the double where the desktop host puts its bridge, so the page believes it runs in the window.
    install() {
      window.__KORVA_HOST__ = { invoke, on };
    },
    // Announces a value under a name, as the host does (install progress).
    emit(name: string, value: unknown) {
      for (const listener of listeners.get(name) ?? []) listener(value);
    },
  };
}

export const failWith =
  (text: string, code: NativeErrorCode = 'failed') =>
  () => {
    throw Object.freeze({ code, text });
  };

export const installed = (version = '1.2.3', executable = '/games/Korva.exe') => ({ version, executable });
