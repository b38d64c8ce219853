// The launcher's native side for a browser session: every `invoke` runs the real command through
// build/korva-bridge (the same dispatch the window uses), with this player's own data folder, so installs
// download from the service and launches start the stand-in game for real.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './interfaceBuild.mjs';

export const bridgePath = join(repoRoot, 'build', 'korva-bridge');
export const gamePath = join(repoRoot, 'build', 'Korva.exe');

// Why the native side cannot be used here, or undefined when it can.
export function missingNative() {
  for (const path of [bridgePath, gamePath]) {
    if (!existsSync(path)) return `${path} is not built (cmake --preset default && cmake --build --preset default)`;
  }
  return undefined;
}

// Runs one command; answers like the window's bridge does: {ok, value} or {ok: false, error: {code, text}}
// (korva-bridge prints a failure's record on standard output and its text on standard error).
export function invokeNative(name, args, env) {
  return new Promise((done) => {
    const child = spawn(bridgePath, [name, '-'], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.stderr.on('data', (chunk) => (err += chunk));
    child.once('error', (error) => done({ ok: false, error: { code: 'failed', text: String(error) } }));
    child.once('close', (code) => {
      if (code === 0) return done({ ok: true, value: JSON.parse(out) });
      let error;
      try {
        error = JSON.parse(out);
      } catch {
        error = { code: 'failed', text: err.trim() };
      }
      done({ ok: false, error });
    });
    child.stdin.end(JSON.stringify(args ?? {}));
  });
}

// Installs the bridge into every page of `context`; `calls` records each command with its `reply`. `env` reaches the bridge and the games it starts
// (KORVA_DEVGAME_SECONDS, KORVA_DEVGAME_WINNER). `holdInstalls()` makes installs wait until the
// returned function is called, so a screen can be seen mid-download.
export async function attachNativeHost(context, dataHome, env = {}) {
  const calls = [];
  const keyring = { token: null };
  let hold;
  const bridgeEnv = { ...process.env, XDG_DATA_HOME: dataHome, KORVA_DEVGAME_SECONDS: '3', ...env };
  delete bridgeEnv.KORVA_GAME_DIR;
  delete bridgeEnv.KORVA_GAME_EXECUTABLE;
  // As in the window: installs run on a worker, every other command one at a time on the UI thread.
  let uiThread = Promise.resolve();
  await context.exposeBinding('__korvaNative', async (_source, name, args) => {
    const call = { name, args };
    calls.push(call);
    let answer;
    if (name === 'session:keyring') {
      // The window's keyring (a host row korva-bridge does not answer), kept here so it outlives reloads.
      if (args?.op === 'read') answer = Promise.resolve({ ok: true, value: { token: keyring.token } });
      else {
        keyring.token = args?.op === 'write' ? String(args.token) : null;
        answer = Promise.resolve({ ok: true, value: null });
      }
    } else if (name === 'install_game_update') {
      if (hold) await hold.promise;
      answer = invokeNative(name, args, bridgeEnv);
    } else {
      answer = uiThread.then(() => invokeNative(name, args, bridgeEnv));
      uiThread = answer;
    }
    call.reply = await answer;
    return call.reply;
  });
  await context.addInitScript(() => {
    const invoke = (name, args) =>
      window.__korvaNative(name, args ?? {}).then((reply) => {
        if (reply.ok) return reply.value;
        throw Object.freeze(reply.error);
      });
    Object.defineProperty(window, '__KORVA_HOST__', {
      value: Object.freeze({ kind: 'desktop', platform: 'linux', invoke }),
      configurable: false,
    });
  });
  const appDir = join(dataHome, 'com.korva.launcher');
  return {
    calls,
    keyring,
    gameDir: join(appDir, 'game'),
    launcherLog: () => {
      const path = join(appDir, 'logs', 'korva-launcher.log');
      return existsSync(path) ? readFileSync(path, 'utf8') : '';
    },
    holdInstalls() {
      let release;
      const promise = new Promise((done) => (release = done));
      hold = { promise };
      return () => {
        hold = undefined;
        release();
      };
    },
  };
}
