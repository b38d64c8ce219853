import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freePort, missingPrerequisite, startHarness } from '../support/harness.mjs';
import { nav, shootBothSizes, signIn } from '../support/journey.mjs';
import { attachNativeHost, missingNative } from '../support/nativeHost.mjs';

const missing = missingPrerequisite() ?? missingNative();

describe('a ranked duel', { skip: missing ? `skipped: ${missing}` : false, timeout: 300_000 }, () => {
  let harness;
  let serverPort;
  before(async () => {
    serverPort = await freePort();
    // The match server this flow's ranked tokens name; a computer opponent fills the match after a second.
    harness = await startHarness({ serviceArgs: ['--game-server', `127.0.0.1:${serverPort}`, '--ranked-fill-seconds', '1'] });
  });
  after(async () => {
    await harness?.stop();
  });

  it('queues, accepts, locks a faction and launches as the match host; the practice result against the computer comes back and stays in History', async () => {
    const { page, context } = await harness.newSession();
    const native = await attachNativeHost(context, join(harness.work, 'demo-data'), { KORVA_DEVGAME_WINNER: '0' });
    await signIn(page, harness.url, 'demo@korva.test');

    await nav(page, 'Ranked');
    await page.getByRole('heading', { name: 'Ranked Queues' }).waitFor();
    const duel = page.getByRole('region', { name: 'Ranked Duel' });
    await duel.getByRole('button', { name: 'Queue' }).click();
    await duel.getByText('Searching').waitFor();
    await duel.getByRole('button', { name: 'Accept' }).click({ timeout: 20_000 });
    await duel.getByLabel('Ranked faction').selectOption('high-elves');
    await duel.getByRole('button', { name: 'Lock faction' }).click();
    await duel.getByRole('button', { name: 'Launch ranked' }).click({ timeout: 20_000 });

    // The only human player hosts: the launcher starts the match server at the address of the token.
    await page.getByRole('heading', { name: /^Team [AB] Wins$/ }).waitFor({ timeout: 60_000 });
    const [launch] = native.calls.filter((call) => call.name === 'launch_korva').map((call) => call.args.args);
    assert.equal(launch.role, 'host');
    assert.equal(launch.server, `127.0.0.1:${serverPort}`);
    assert.equal(launch.faction, 'high-elves');
    assert.equal(launch.displayName, 'Demo Commander');
    assert.match(native.launcherLog(), /spawned Korva host pid=\d+/);
    const roster = page.getByRole('region', { name: 'Players' });
    await roster.getByText('Demo Commander').waitFor();
    assert.equal(await roster.getByRole('listitem').count(), 2);
    // The player won against a computer: practice, which moves no rating; back to Ranked from here.
    assert.equal(await page.locator('.outcome-badge').textContent(), 'Victory');
    assert.equal(await page.getByRole('region', { name: 'Progression' }).getByText(/ Ranked Duel rating$/).count(), 0);
    await shootBothSizes(page, 'post-game-ranked');

    // Once left, the match stays in History's ranked mode and opens into the same summary.
    await page.getByRole('button', { name: 'Back To Ranked' }).click();
    await page.getByRole('heading', { name: 'Ranked Queues' }).waitFor();
    await nav(page, 'History');
    await page.getByLabel('Mode').selectOption('ranked');
    const played = page.getByRole('button', { expanded: false }).filter({ hasText: 'Demo Commander' });
    await played.getByText(/^Victory$/).waitFor();
    await played.click();
    const summary = page.getByRole('region', { name: 'Progression' });
    await summary.waitFor();
    assert.equal(await summary.getByText(/ Ranked Duel rating$/).count(), 0);
    await shootBothSizes(page, 'history-ranked');
  });
});
