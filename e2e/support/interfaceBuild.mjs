// One build of the interface shared by every flow: built once with a placeholder service address,
// which the static server swaps for each flow's own service when it serves the files.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, renameSync, rmSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(fileURLToPath(import.meta.url), '..', '..', '..');
// Never reachable (.invalid), so a page served without the swap fails loudly instead of finding a real service.
export const PlaceholderServiceUrl = 'http://korva-e2e-service.invalid/api';
export const interfaceDir = join(repoRoot, 'node_modules', '.cache', 'korva-e2e', 'interface');
const stampFile = join(interfaceDir, '.built-at');

// The newest modification time among the interface's sources and build settings.
function newestSource(path = join(repoRoot, 'ui')) {
  let newest = 0;
  for (const entry of readdirSync(path, { withFileTypes: true })) {
    if (['node_modules', 'dist', 'test', 'scripts'].includes(entry.name) || entry.name.endsWith('.test.tsx') || entry.name.endsWith('.test.ts')) continue;
    const full = join(path, entry.name);
    newest = Math.max(newest, entry.isDirectory() ? newestSource(full) : statSync(full).mtimeMs);
  }
  return newest;
}

function isFresh() {
  if (!existsSync(stampFile) || !existsSync(join(interfaceDir, 'index.html'))) return false;
  return statSync(stampFile).mtimeMs >= Math.max(newestSource(), newestSource(join(repoRoot, 'contracts')));
}

function run(command, args, options) {
  return new Promise((done, fail) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
    let output = '';
    child.stdout.on('data', (chunk) => (output += chunk));
    child.stderr.on('data', (chunk) => (output += chunk));
    child.once('error', fail);
    child.once('exit', (code) => (code === 0 ? done(output) : fail(new Error(`${command} ${args.join(' ')} exited ${code}\n${output}`))));
  });
}

// Builds unless a build newer than every source is there; the new build replaces the old one whole.
export async function ensureInterfaceBuild({ log = () => undefined } = {}) {
  if (isFresh()) return interfaceDir;
  const started = Date.now();
  const staging = `${interfaceDir}.${process.pid}`;
  rmSync(staging, { recursive: true, force: true });
  mkdirSync(staging, { recursive: true });
  await run('npx', ['vite', 'build', '--outDir', staging, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: join(repoRoot, 'ui'),
    env: { ...process.env, VITE_SERVICE_BASE_URL: PlaceholderServiceUrl },
  });
  // Stamped with the start time, so a source saved while the build ran makes the next run build again.
  writeFileSync(join(staging, '.built-at'), new Date(started).toISOString());
  utimesSync(join(staging, '.built-at'), started / 1000, started / 1000);
  rmSync(interfaceDir, { recursive: true, force: true });
  renameSync(staging, interfaceDir);
  log(`interface built in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  return interfaceDir;
}

// `npm test` builds it once before the suites start (they then run side by side).
if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  await ensureInterfaceBuild({ log: (line) => console.log(`e2e: ${line}`) });
}
