import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, startHarness } from '../support/harness.mjs';
import { nav } from '../support/journey.mjs';
import { registerPlayer } from '../support/players.mjs';

const missing = missingPrerequisite();

// Stands in for the desktop host's bridge: records every native command and answers like an installed game.
function recordingHost() {
  window.__korvaCalls = [];
  window.__KORVA_HOST__ = {
    invoke: async (name, args) => {
      window.__korvaCalls.push({ name, args });
      if (name === 'install_game_update') return { version: args.manifest.gameVersion, executable: '/games/Korva.exe' };
      if (name === 'launch_korva') return null;
      if (name === 'launcher_log_path') return '/logs/korva-launcher.log';
      if (name === 'session:keyring') return args.op === 'read' ? { token: window.__korvaKeyring ?? null } : ((window.__korvaKeyring = args.token ?? null), null);
      throw `unknown command ${name}`;
    },
  };
}

describe('two players meet in a lobby and the host starts the match', { skip: missing ? `skipped: ${missing}` : false, timeout: 240_000 }, () => {
  let harness;
  before(async () => {
    harness = await startHarness();
  });
  after(async () => {
    await harness?.stop();
  });

  it('both launchers ask the native side to launch: the browser preview shows the failure, the host bridge launches', async () => {
    const host = await harness.newSession();
    const guest = await harness.newSession();
    await guest.context.addInitScript(recordingHost);
    const stamp = Date.now();
    const lobbyName = `Duel ${stamp}`;
    try {
      for (const [session, name] of [[host, 'Hana Host'], [guest, 'Gus Guest']]) {
        await session.page.goto(harness.url);
        await session.page.getByRole('heading', { name: 'Log in' }).waitFor();
        await registerPlayer(session.page, `${name.split(' ')[0].toLowerCase()}-${stamp}@example.com`, name);
      }

      // The host creates a named 1v1 and lands in its room, unable to start alone.
      await nav(host.page, 'Lobbies');
      const form = host.page.getByRole('form', { name: 'Create game' });
      await form.getByLabel('Game name').fill(lobbyName);
      await form.getByRole('button', { name: 'Create Game' }).click();
      await host.page.getByRole('heading', { name: lobbyName }).waitFor();
      const start = host.page.getByRole('button', { name: 'Start And Launch Host' });
      assert.equal(await start.isDisabled(), true);

      // The guest finds it in the browser and joins.
      await nav(guest.page, 'Lobbies');
      const row = guest.page.getByRole('listitem').filter({ hasText: lobbyName });
      await row.getByRole('button', { name: 'Join' }).click();
      await guest.page.getByRole('heading', { name: lobbyName }).waitFor();
      assert.equal(await guest.page.getByRole('button', { name: 'Waiting For Host' }).isDisabled(), true);

      // The host's next lobby poll shows the full room; the start launches.
      await host.page.waitForFunction(
        () => !document.evaluate("//button[normalize-space()='Start And Launch Host']", document, null, 9, null).singleNodeValue?.disabled,
        undefined,
        { timeout: 15_000 },
      );
      await start.click();
      await guest.page.getByRole('button', { name: 'Relaunch Game' }).waitFor({ timeout: 15_000 });

      // In the browser preview the native commands are absent, and the Command Center says so.
      await nav(host.page, 'Home');
      await host.page.getByRole('status').filter({ hasText: 'install_game_update is only available in the Korva desktop launcher' }).waitFor({ timeout: 15_000 });

      // The guest's launcher fetched its own token and launched through launch_korva.
      await nav(guest.page, 'Home');
      await guest.page.getByRole('status').filter({ hasText: /^Joining .+ at 127\.0\.0\.1:7777$/ }).waitFor({ timeout: 15_000 });
      const calls = await guest.page.evaluate(() => window.__korvaCalls);
      const launches = calls.filter((call) => call.name === 'launch_korva');
      assert.equal(launches.length, 1);
      const args = launches[0].args.args;
      assert.equal(args.mode, 'korva');
      assert.equal(args.role, 'client');
      assert.equal(args.server, '127.0.0.1:7777');
      assert.equal(args.displayName, 'Gus Guest');
      assert.match(args.team, /^[01]$/);
      assert.match(args.reportUrl, /^http:\/\/127\.0\.0\.1:\d+\/api$/);
      assert.notEqual(args.authToken, '');
      assert.equal(await guest.page.evaluate(() => localStorage.getItem('korva.activeMatchId.v1')), args.matchId);
    } finally {
      await host.context.close();
      await guest.context.close();
    }
  });
});
