import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freePort, missingPrerequisite, startHarness } from '../support/harness.mjs';
import { nav, shootBothSizes, signIn } from '../support/journey.mjs';
import { attachNativeHost, missingNative } from '../support/nativeHost.mjs';

const missing = missingPrerequisite() ?? missingNative();

// The launcher window in the background: the page reads that it has no focus, as it does when the player is elsewhere.
const inBackground = (context) =>
  context.addInitScript(() => {
    Document.prototype.hasFocus = () => false;
  });

describe('feedback, the ranked queue and chat follow the player', { skip: missing ? `skipped: ${missing}` : false, timeout: 300_000 }, () => {
  let harness;
  let serverPort;
  before(async () => {
    serverPort = await freePort();
    // No computer fills the duel: the two players find each other.
    harness = await startHarness({ serviceArgs: ['--game-server', `127.0.0.1:${serverPort}`, '--ranked-fill-seconds', '600'] });
  });
  after(async () => {
    await harness?.stop();
  });

  it('two players queue for "Ranked Duel"; one waits on the Shop, accepts from the bar there and the match launches', async () => {
    const demo = await harness.newSession();
    const mira = await harness.newSession();
    await inBackground(demo.context);
    const demoNative = await attachNativeHost(demo.context, join(harness.work, 'demo-data'), { KORVA_DEVGAME_WINNER: '0' });
    const miraNative = await attachNativeHost(mira.context, join(harness.work, 'mira-data'), { KORVA_DEVGAME_WINNER: '0' });
    await signIn(demo.page, harness.url, 'demo@korva.test');
    await signIn(mira.page, harness.url, 'mira@korva.test');

    await nav(demo.page, 'Ranked');
    await demo.page.getByRole('region', { name: 'Ranked Duel' }).getByRole('button', { name: 'Queue' }).click();
    await demo.page.getByRole('region', { name: 'Ranked Duel' }).getByText('Searching').waitFor();
    await nav(demo.page, 'Shop');
    const bar = demo.page.getByRole('region', { name: 'Ranked queue' });
    await bar.getByText('Searching').waitFor();
    await bar.getByText(/\ds in queue$/).waitFor();

    await nav(mira.page, 'Ranked');
    const miraDuel = mira.page.getByRole('region', { name: 'Ranked Duel' });
    await miraDuel.getByRole('button', { name: 'Queue' }).click();
    await miraDuel.getByRole('button', { name: 'Accept' }).click({ timeout: 20_000 });

    // The Shop's player is offered the match where they are, and the launcher asked the host for attention.
    await bar.getByText('Match found').waitFor({ timeout: 20_000 });
    await bar.getByText(/to accept$/).waitFor();
    await shootBothSizes(demo.page, 'ranked-bar-found');
    const asked = demoNative.calls.filter((call) => call.name === 'attention:request');
    assert.deepEqual(asked[0]?.args, { kind: 'match', title: 'Match found', body: 'Ranked Duel: accept it in the launcher.' });
    await bar.getByRole('button', { name: 'Accept' }).click();
    // The outcome shows on the Shop too, not only on the Command Center.
    await demo.page.getByRole('status').filter({ hasText: 'Ranked match accepted' }).waitFor();
    await bar.getByText('Faction select').waitFor({ timeout: 10_000 });
    await shootBothSizes(demo.page, 'ranked-bar-notice');

    await bar.getByRole('button', { name: 'Open Ranked' }).click();
    const demoDuel = demo.page.getByRole('region', { name: 'Ranked Duel' });
    await demoDuel.getByLabel('Ranked faction').selectOption('high-elves');
    await demoDuel.getByRole('button', { name: 'Lock faction' }).click();
    await miraDuel.getByRole('button', { name: 'Lock faction' }).click({ timeout: 10_000 });
    await demoDuel.getByRole('button', { name: 'Launch ranked' }).click({ timeout: 20_000 });
    await miraDuel.getByRole('button', { name: 'Launch ranked' }).click({ timeout: 20_000 });

    const launched = (native) => native.calls.filter((call) => call.name === 'launch_korva').map((call) => call.args.args);
    await demo.page.getByRole('heading', { name: /^Team [AB] Wins$/ }).waitFor({ timeout: 60_000 });
    assert.equal(launched(demoNative)[0]?.role, 'host');
    assert.equal(launched(demoNative)[0]?.server, `127.0.0.1:${serverPort}`);
    assert.equal(launched(miraNative)[0]?.role, 'client');
    // The launched match is the match watcher's: the bar is gone.
    assert.equal(await bar.count(), 0);
  });

  it('a message shows up in the other player\u2019s open chat within three seconds, and as unread while another thread is open', async () => {
    const demo = await harness.newSession();
    const mira = await harness.newSession();
    await signIn(demo.page, harness.url, 'demo@korva.test');
    await signIn(mira.page, harness.url, 'mira@korva.test');
    await nav(demo.page, 'Chat');
    await nav(mira.page, 'Chat');
    const miraConversation = mira.page.getByRole('region', { name: 'Conversation' });
    await miraConversation.getByRole('heading', { name: 'Global' }).waitFor();

    const demoComposer = demo.page.getByRole('region', { name: 'Conversation' }).getByRole('textbox', { name: 'Message' });
    await demoComposer.fill('Anyone for a duel?');
    await demoComposer.press('Control+Enter');
    await miraConversation.getByText('Anyone for a duel?').waitFor({ timeout: 3_000 });

    const miraThreads = mira.page.getByRole('region', { name: 'Chat threads' });
    await miraThreads.getByRole('button', { name: /^Stone Crossing duel/ }).click();
    await miraConversation.getByRole('heading', { name: 'Stone Crossing duel' }).waitFor();
    await demoComposer.fill('Forest Basin, ten minutes.');
    await demo.page.getByRole('region', { name: 'Conversation' }).getByRole('button', { name: 'Send' }).click();
    await miraThreads.getByRole('button', { name: /^Global.* 1 unread$/ }).waitFor({ timeout: 6_000 });
    await mira.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Chat 1 unread message' }).waitFor();
    await miraThreads.getByRole('button', { name: /^Global/ }).click();
    await miraConversation.getByText('Forest Basin, ten minutes.').waitFor();
    await mira.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Chat', exact: true }).waitFor();
  });
});
