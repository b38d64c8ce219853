import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { missingPrerequisite, repoRoot } from '../support/harness.mjs';

const launcher = join(repoRoot, 'build', 'korva-launcher');
const onPath = (name) => spawnSync('sh', ['-c', `command -v ${name}`]).status === 0;
// Root gets a bare network namespace; anyone else a user namespace mapped to root with one inside.
const unshare = process.getuid?.() === 0 ? ['unshare', '--net'] : ['unshare', '--map-root-user', '--net'];

// The launcher always talks to the service address it was built with, so the window journeys run in a
// network namespace of their own, where that port is free and nothing else can answer on it.
function missingWindow() {
  for (const built of [launcher, join(repoRoot, 'build', 'korva-xprobe')]) {
    if (!existsSync(built)) return `${built} is not built (cmake --preset default && cmake --build --preset default)`;
  }
  for (const tool of ['WebKitWebDriver', 'xvfb-run', 'unshare', 'ip']) {
    if (!onPath(tool)) return `${tool} is not installed (scripts/setup.sh installs it)`;
  }
  if (spawnSync(unshare[0], [...unshare.slice(1), 'true']).status !== 0) return 'no network namespace can be made here (unshare --net)';
  return missingPrerequisite();
}

const missing = missingWindow();

function runIsolated(journey) {
  const child = spawn(
    unshare[0],
    [
      ...unshare.slice(1),
      '--',
      'sh',
      '-c',
      'ip link set lo up && exec "$@"',
      'isolated',
      'xvfb-run',
      '-a',
      '-s',
      // The screen is the window's opening size, so a picture of the screen is one of the window.
      '-screen 0 1280x800x24',
      process.execPath,
      '--test',
      '--test-reporter=spec',
      join(repoRoot, 'e2e', 'window', journey),
    ],
    // Without the runner's marker, so the inner run reports and exits as a run of its own.
    { cwd: repoRoot, stdio: ['ignore', 'pipe', 'pipe'], env: Object.fromEntries(Object.entries(process.env).filter(([key]) => key !== 'NODE_TEST_CONTEXT')) },
  );
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  return new Promise((done) => child.once('close', (code) => done({ code, output })));
}

describe('the real launcher window', { skip: missing ? `skipped: ${missing}` : false, timeout: 300_000 }, () => {
  it('a new player signs up and the game installs; a launcher update is refused when tampered, then installed', async (t) => {
    const { code, output } = await runIsolated('launcher-window.journey.mjs');
    assert.equal(code, 0, output);
    for (const line of output.split('\n').filter((text) => text.startsWith('window journey:'))) t.diagnostic(line);
  });
});

describe('a lobby match hosted in the real launcher window', { skip: missing ? `skipped: ${missing}` : false, timeout: 180_000 }, () => {
  it('the host starts from the window; both launchers start the stand-in game once each; the Command Center shows each step', async (t) => {
    const { code, output } = await runIsolated('lobby-window.journey.mjs');
    assert.equal(code, 0, output);
    for (const line of output.split('\n').filter((text) => text.startsWith('window journey:'))) t.diagnostic(line);
  });
});
