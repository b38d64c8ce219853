import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startFaultProxy } from '../support/faultProxy.mjs';
import { freePort, missingPrerequisite, startHarness } from '../support/harness.mjs';
import { signIn, waitForStatus } from '../support/journey.mjs';
import { attachNativeHost, missingNative } from '../support/nativeHost.mjs';

const missing = missingPrerequisite() ?? missingNative();

describe('game updates, and downloads that go wrong', { skip: missing ? `skipped: ${missing}` : false, timeout: 300_000 }, () => {
  let harness;
  let proxy;
  let serviceArgs;
  let player;
  before(async () => {
    const servicePort = await freePort();
    // Release files are fetched through the proxy, which can break them; small chunks make several requests.
    proxy = await startFaultProxy(servicePort);
    serviceArgs = ['--public-url', proxy.url, '--chunk-size', '65536'];
    harness = await startHarness({ servicePort, serviceArgs });
    const session = await harness.newSession();
    const native = await attachNativeHost(session.context, join(harness.work, 'demo-data'));
    player = { ...session, native };
  });
  after(async () => {
    await harness?.stop();
    await proxy?.stop();
  });

  const installed = () => ({
    marker: readFileSync(join(player.native.gameDir, '.korva-version'), 'utf8').trim(),
    data: readFileSync(join(player.native.gameDir, 'Korva_Data', 'version.txt'), 'utf8').trim(),
  });
  const publish = (version) => harness.restartService([...serviceArgs, '--game-version', version]);
  // The next start of the launcher: the shell restores the session and installs in the background.
  const restart = () => player.page.reload();

  it('a version the service publishes replaces the installed one at the next start', async () => {
    await signIn(player.page, harness.url, 'demo@korva.test');
    await waitForStatus(player.page, 'Korva game 0.2.0 is ready.');
    assert.deepEqual(installed(), { marker: '0.2.0', data: '0.2.0' });
    const files = readdirSync(player.native.gameDir).sort();

    await publish('0.3.0');
    await restart();
    await waitForStatus(player.page, 'Korva game 0.3.0 is ready.');
    assert.deepEqual(installed(), { marker: '0.3.0', data: '0.3.0' });
    assert.deepEqual(readdirSync(player.native.gameDir).sort(), files, 'the same files, nothing of the old version beside them');
    assert.doesNotMatch(readdirSync(join(player.native.gameDir, '..')).join(' '), /staging|aside/);
  });

  it('a download cut off by the service going away, then a corrupted one, leave the old game; the next try installs', async () => {
    const failed = /^Could not prepare game/;
    const oldGameRuns = () =>
      spawnSync(join(player.native.gameDir, 'Korva.exe'), ['-client'], { env: { ...process.env, KORVA_DEVGAME_SECONDS: '1' } }).status;

    // The service stops in the middle of the first file of 0.4.0.
    proxy.state.mode = 'cut';
    proxy.state.onCut = () => harness.stopService();
    await publish('0.4.0');
    await restart();
    await waitForStatus(player.page, failed);
    assert.deepEqual(installed(), { marker: '0.3.0', data: '0.3.0' });
    assert.equal(oldGameRuns(), 0);

    // Back again, but a chunk arrives damaged: its checksum refuses it.
    proxy.state.mode = 'corrupt';
    await publish('0.4.0');
    await restart();
    await waitForStatus(player.page, failed);
    const lastInstall = player.native.calls.filter((call) => call.name === 'install_game_update').at(-1);
    assert.equal(lastInstall.reply.error.code, 'checksum_mismatch');
    assert.match(lastInstall.reply.error.text, /failed checksum verification/);
    assert.deepEqual(installed(), { marker: '0.3.0', data: '0.3.0' });
    assert.equal(oldGameRuns(), 0);

    proxy.state.mode = 'pass';
    await restart();
    await waitForStatus(player.page, 'Korva game 0.4.0 is ready.');
    assert.deepEqual(installed(), { marker: '0.4.0', data: '0.4.0' });
  });
});
