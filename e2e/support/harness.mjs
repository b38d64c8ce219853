// Starts what a flow needs: the stand-in service, the interface built against it, a static server, Chromium.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { connect } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { chromium } from 'playwright-core';
import { PlaceholderServiceUrl, ensureInterfaceBuild, repoRoot } from './interfaceBuild.mjs';

export { repoRoot };

export const chromiumPath = process.env.KORVA_CHROMIUM ?? '/usr/bin/chromium';

// Why a flow cannot run here, or undefined when it can.
export function missingPrerequisite() {
  if (!existsSync(join(repoRoot, 'devservice', 'package.json'))) return 'the stand-in service (devservice/) is not in this checkout';
  if (!existsSync(chromiumPath)) return `no Chromium at ${chromiumPath} (scripts/setup.sh installs Debian's chromium)`;
  return undefined;
}

export function freePort() {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

// The service prints its address once it listens; give up after a while rather than hang the suite.
export async function startService(port, dataDir, extraArgs = []) {
  const child = spawn('npm', ['run', 'devservice', '--', '--port', String(port), '--data', dataDir, '--quiet', '--game-speed', '0', ...extraArgs], {
    cwd: repoRoot,
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  let output = '';
  await new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`devservice did not start within 60 s\n${output}`)), 60_000);
    const watch = (chunk) => {
      output += chunk;
      if (output.includes('Korva stand-in service on')) {
        clearTimeout(timer);
        done();
      }
    };
    child.stdout.on('data', watch);
    child.stderr.on('data', watch);
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`devservice exited ${code}\n${output}`));
    });
  });
  // The service runs in its own process group (npm, tsx, node); end the whole group, also if this process exits early.
  const stop = () => {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
  };
  // Also when the run is stopped (Ctrl-C, or the test command ending early): the group would outlive it.
  const onSignal = (signal) => {
    stop();
    process.kill(process.pid, signal);
  };
  process.once('exit', stop);
  process.once('SIGINT', onSignal);
  process.once('SIGTERM', onSignal);
  const groupAlive = () => {
    try {
      process.kill(-child.pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  return {
    // Resolves once the whole group is gone (killed after 10 s), so its data folder can be removed.
    async stop() {
      process.off('exit', stop);
      process.off('SIGINT', onSignal);
      process.off('SIGTERM', onSignal);
      stop();
      const deadline = Date.now() + 10_000;
      while (groupAlive()) {
        if (Date.now() > deadline) {
          process.kill(-child.pid, 'SIGKILL');
          return;
        }
        await sleep(50);
      }
    },
  };
}

// Quiet, offline-friendly headless Chromium; the profile folder is passed separately.
export const ChromiumFlags = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.svg': 'image/svg+xml' };

// Serves the interface build; its placeholder service address becomes this flow's service.
function serveStatic(root, serviceUrl) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root + sep) || !existsSync(file)) {
      response.writeHead(404).end('not found');
      return;
    }
    const type = types[extname(file)] ?? 'application/octet-stream';
    const body = type.startsWith('text/') ? readFileSync(file, 'utf8').replaceAll(PlaceholderServiceUrl, serviceUrl) : readFileSync(file);
    response.writeHead(200, { 'content-type': type });
    response.end(body);
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// Starts the service with a fresh data folder (extra options in `serviceArgs`) and serves the shared
// interface build pointed at it. `newSession` opens a fresh browser; `stop` ends all of it.
// Resolves once nothing accepts connections on the port any more.
async function portClosed(port, timeout = 20_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const open = await new Promise((done) => {
      const socket = connect(port, '127.0.0.1');
      socket.once('connect', () => done(socket.destroy() && true));
      socket.once('error', () => done(false));
    });
    if (!open) return;
    if (Date.now() > deadline) throw new Error(`127.0.0.1:${port} still answers`);
    await sleep(100);
  }
}

// `servicePort` fixes the service's port (a free one otherwise). `stopService` ends the service (as
// when it goes away), `restartService(args)` starts it again on the same port and data folder.
export async function startHarness({ serviceArgs = [], servicePort } = {}) {
  const work = mkdtempSync(join(tmpdir(), 'korva-e2e-'));
  const cleanups = [() => rmSync(work, { recursive: true, force: true })];
  const stop = async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
  };
  try {
    const [dist, port] = await Promise.all([ensureInterfaceBuild(), servicePort ?? freePort()]);
    let service = await startService(port, join(work, 'service'), serviceArgs);
    cleanups.push(() => service?.stop());
    const stopService = async () => {
      await service?.stop();
      service = undefined;
      await portClosed(port);
    };
    const restartService = async (args = serviceArgs) => {
      await stopService();
      service = await startService(port, join(work, 'service'), args);
    };
    const serviceUrl = `http://127.0.0.1:${port}/api`;

    const server = await serveStatic(dist, serviceUrl);
    cleanups.push(() => new Promise((done) => server.close(() => done())));

    const url = `http://127.0.0.1:${server.address().port}/`;
    let sessions = 0;
    // Each session is a fresh browser with its own new profile folder, so no storage leaks between flows.
    const newSession = async (viewport = { width: 1280, height: 800 }) => {
      sessions += 1;
      const context = await chromium.launchPersistentContext(join(work, `profile-${sessions}`), {
        executablePath: chromiumPath,
        headless: true,
        viewport,
        args: ChromiumFlags,
      });
      cleanups.push(() => context.close().catch(() => undefined));
      const page = context.pages()[0] ?? (await context.newPage());
      return { context, page };
    };
    return { url, serviceUrl, work, newSession, stopService, restartService, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
