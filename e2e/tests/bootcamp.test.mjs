import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, startHarness } from '../support/harness.mjs';
import { nav, shootBothSizes, signIn } from '../support/journey.mjs';
import { attachNativeHost, missingNative } from '../support/nativeHost.mjs';

const missing = missingPrerequisite() ?? missingNative();

describe('Bootcamp leads into the campaign', { skip: missing ? `skipped: ${missing}` : false, timeout: 300_000 }, () => {
  let harness;
  before(async () => {
    harness = await startHarness();
  });
  after(async () => {
    await harness?.stop();
  });

  it('a won lesson starts the first campaign run by itself; its results and battle report follow', async () => {
    const { page, context } = await harness.newSession();
    // The stand-in game lets the player win every run.
    const native = await attachNativeHost(context, join(harness.work, 'demo-data'), { KORVA_DEVGAME_WINNER: '0' });
    await signIn(page, harness.url, 'demo@korva.test');

    await nav(page, 'Bootcamp');
    await page.getByRole('heading', { name: 'Bootcamp', level: 2 }).waitFor();
    await page.getByRole('button', { name: 'Start Lesson' }).click();

    // The lesson reports a win; the launcher goes on to Western Kingdoms' first campaign stage without being asked.
    await page.getByRole('heading', { name: 'Team A Wins' }).waitFor({ timeout: 60_000 });
    const runs = native.calls.filter((call) => call.name === 'launch_singleplayer').map((call) => call.args.args);
    assert.deepEqual(
      runs.map((run) => run.mode),
      ['tutorial', 'campaign'],
    );
    assert.equal(await page.getByRole('button', { name: 'Back To Single Player' }).count(), 1);
    await shootBothSizes(page, 'post-game-campaign');

    // The run is in the history, and opens into its battle report.
    await nav(page, 'History');
    await page.getByRole('heading', { name: 'Match History', level: 2 }).waitFor();
    const row = page.getByRole('button', { expanded: false }).filter({ hasText: 'Western Kingdoms vs' });
    await row.getByText('Cleared').waitFor();
    await row.click();
    const report = page.getByRole('article', { name: /^Battle report / });
    await report.waitFor();
    assert.match(await report.textContent(), /Western Kingdoms/);
    assert.equal(await page.getByRole('button', { expanded: true }).filter({ hasText: 'Western Kingdoms vs' }).count(), 1);
    await page.waitForLoadState('networkidle');
    await shootBothSizes(page, 'battle-report');
  });
});
