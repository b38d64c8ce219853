import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, startHarness } from '../support/harness.mjs';
import { nav, shootBothSizes, signIn } from '../support/journey.mjs';
import { registerPlayer } from '../support/players.mjs';

const missing = missingPrerequisite();

describe('friends, direct messages and the shop', { skip: missing ? `skipped: ${missing}` : false, timeout: 240_000 }, () => {
  let harness;
  before(async () => {
    harness = await startHarness();
  });
  after(async () => {
    await harness?.stop();
  });

  it('two players become friends and write to each other; one buys a faction with crowns', async () => {
    const stamp = Date.now();
    const newcomerName = `Oona ${stamp % 100000}`;
    const demo = await harness.newSession();
    const newcomer = await harness.newSession();
    await signIn(demo.page, harness.url, 'demo@korva.test');
    await newcomer.page.goto(harness.url);
    await newcomer.page.getByRole('heading', { name: 'Log in' }).waitFor();
    await registerPlayer(newcomer.page, `oona-${stamp}@example.com`, newcomerName);

    // The demo commander finds the newcomer and asks; the newcomer accepts.
    await nav(demo.page, 'Friends');
    await demo.page.getByLabel('Search by name or email').fill(newcomerName);
    const results = demo.page.getByRole('list', { name: 'Search results' });
    await results.getByRole('listitem').filter({ hasText: newcomerName }).getByRole('button', { name: 'Add' }).click();
    await demo.page.getByRole('list', { name: 'Outgoing requests' }).getByText(newcomerName).waitFor();

    await nav(newcomer.page, 'Friends');
    const incoming = newcomer.page.getByRole('list', { name: 'Incoming requests' });
    await incoming.getByRole('listitem').filter({ hasText: 'Demo Commander' }).getByRole('button', { name: 'Accept' }).click();
    await newcomer.page.getByRole('list', { name: 'Accepted friends' }).getByText('Demo Commander').waitFor();

    // A direct message each way.
    await nav(demo.page, 'Chat');
    await demo.page.getByRole('region', { name: 'Direct messages' }).getByRole('button', { name: new RegExp(newcomerName) }).click();
    const demoConversation = demo.page.getByRole('region', { name: 'Conversation' });
    await demoConversation.getByRole('heading', { name: newcomerName }).waitFor();
    await demoConversation.getByRole('textbox', { name: 'Message' }).fill('Fancy a duel tonight?');
    await demoConversation.getByRole('button', { name: 'Send' }).click();
    await demoConversation.getByText('Fancy a duel tonight?').waitFor();

    await nav(newcomer.page, 'Chat');
    await newcomer.page.getByRole('region', { name: 'Chat threads' }).getByRole('button', { name: /Demo Commander/ }).click();
    const newcomerConversation = newcomer.page.getByRole('region', { name: 'Conversation' });
    await newcomerConversation.getByText('Fancy a duel tonight?').waitFor();
    await newcomerConversation.getByRole('textbox', { name: 'Message' }).fill('Always. Forest Basin?');
    await newcomerConversation.getByRole('button', { name: 'Send' }).click();
    await newcomerConversation.getByText('Always. Forest Basin?').waitFor();

    // No push: the refresh shows the reply in the thread's preview, and reopening the thread shows it in full.
    await demo.page.getByRole('button', { name: 'Refresh threads' }).click();
    const demoThreads = demo.page.getByRole('region', { name: 'Chat threads' });
    await demoThreads.getByText(`${newcomerName}: Always. Forest Basin?`).waitFor();
    await nav(demo.page, 'Home');
    await nav(demo.page, 'Chat');
    await demoThreads.getByRole('button', { name: new RegExp(newcomerName) }).click();
    await demoConversation.getByText('Always. Forest Basin?').waitFor();
    await shootBothSizes(demo.page, 'chat');

    // The demo commander unlocks Barbarians for 500 of 900 crowns.
    await nav(demo.page, 'Shop');
    await demo.page.getByText('900 crowns').waitFor();
    await demo.page.getByRole('list', { name: 'Factions' }).getByRole('button', { name: /Barbarians/ }).click();
    const detail = demo.page.getByRole('region', { name: 'Barbarians details' });
    await detail.getByRole('button', { name: 'Buy 500 crowns' }).click();
    await demo.page.getByText('400 crowns').waitFor();
    assert.equal(await detail.getByRole('button', { name: 'Owned' }).isDisabled(), true);
    await shootBothSizes(demo.page, 'shop');
  });
});
