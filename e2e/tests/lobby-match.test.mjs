import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import { freePort, missingPrerequisite, startHarness } from '../support/harness.mjs';
import { nav, shootBothSizes, waitForStatus } from '../support/journey.mjs';
import { attachNativeHost, missingNative } from '../support/nativeHost.mjs';
import { registerPlayer } from '../support/players.mjs';

const missing = missingPrerequisite() ?? missingNative();
// Resolves once something accepts connections on the port (the match server is up).
async function waitForListener(port, timeout = 15_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const open = await new Promise((done) => {
      const socket = connect(port, '127.0.0.1');
      socket.once('connect', () => done(socket.end() && true));
      socket.once('error', () => done(false));
    });
    if (open) return;
    if (Date.now() > deadline) throw new Error(`nothing listens on 127.0.0.1:${port}`);
    await sleep(100);
  }
}
const count = (text, pattern) => text.split('\n').filter((line) => line.includes(pattern)).length;

describe('a lobby match from two launchers to the results', { skip: missing ? `skipped: ${missing}` : false, timeout: 300_000 }, () => {
  let harness;
  before(async () => {
    harness = await startHarness();
  });
  after(async () => {
    await harness?.stop();
  });

  it('two new players install the game, meet in a lobby, play through the stand-in game and both read "Team B Wins", then find it in History', async () => {
    const stamp = Date.now();
    // Each suite has a service of its own, so the name is unique there.
    const lobbyName = 'Evening duel';
    const players = [];
    for (const name of ['Hana Host', 'Gus Guest']) {
      const session = await harness.newSession();
      // Team B wins: the host's launcher starts the match server, which plays for a few seconds and
      // reports the winner it was told.
      const native = await attachNativeHost(session.context, join(harness.work, `${name.split(' ')[0]}-data`), {
        KORVA_DEVGAME_WINNER: '1',
        KORVA_DEVGAME_SECONDS: '8',
      });
      players.push({ ...session, native, name });
    }
    const [host, guest] = players;

    // Each signs up; the launcher installs the release in the background, straight from the service.
    const heldHost = host.native.holdInstalls();
    for (const player of players) {
      await player.page.goto(harness.url);
      await player.page.getByRole('heading', { name: 'Log in' }).waitFor();
      await registerPlayer(player.page, `${player.name.split(' ')[0].toLowerCase()}-${stamp}@example.com`, player.name);
    }
    await waitForStatus(host.page, /^Preparing Korva 0\.2\.0\. Downloading game files if needed\.\.\.$/);
    await shootBothSizes(host.page, 'command-center-downloading');
    heldHost();
    for (const player of players) {
      await waitForStatus(player.page, 'Korva game 0.2.0 is ready.');
      assert.equal(readFileSync(join(player.native.gameDir, '.korva-version'), 'utf8').trim(), '0.2.0');
      assert.ok(existsSync(join(player.native.gameDir, 'Korva.exe')));
    }

    // The host names a game, gives the address its match server will listen on, picks Orcs and readies up.
    const serverPort = await freePort();
    await nav(host.page, 'Lobbies');
    const form = host.page.getByRole('form', { name: 'Create game' });
    await form.getByLabel('Game name').fill(lobbyName);
    await form.getByRole('button', { name: 'Create Game' }).click();
    await host.page.getByRole('heading', { name: lobbyName }).waitFor();
    await host.page.getByLabel('Host address').fill(`127.0.0.1:${serverPort}`);
    await host.page.getByLabel('Faction').selectOption('orcs');
    await host.page.getByText('Selected Orcs').or(host.page.getByText(/Orcs · /)).first().waitFor();
    await host.page.getByLabel('Ready').check();

    // The guest finds it in the browser, joins, takes Undead and readies up.
    await nav(guest.page, 'Lobbies');
    await guest.page.getByRole('listitem').filter({ hasText: lobbyName }).getByRole('button', { name: 'Join' }).click();
    await guest.page.getByRole('heading', { name: lobbyName }).waitFor();
    await guest.page.getByLabel('Faction').selectOption('undead');
    await guest.page.getByLabel('Ready').check();
    assert.equal(await guest.page.getByRole('button', { name: 'Waiting For Host' }).isDisabled(), true);

    // The host's next lobby poll shows the full room, everyone ready.
    const start = host.page.getByRole('button', { name: 'Start And Launch Host' });
    await host.page.getByText('Gus Guest').waitFor({ timeout: 15_000 });
    await host.page.waitForFunction(
      () => !document.evaluate("//button[normalize-space()='Start And Launch Host']", document, null, 9, null).singleNodeValue?.disabled,
      undefined,
      { timeout: 15_000 },
    );
    await host.page.getByText('Undead · Ready').waitFor({ timeout: 15_000 });
    await shootBothSizes(host.page, 'lobby-room');
    await start.click();

    // The host's client closes early; "Relaunch Game" starts a client again, and the match server,
    // already listening, is not started twice.
    await waitForListener(serverPort);
    await host.page.getByRole('button', { name: 'Relaunch Game' }).click();

    // Both launchers start the game; the server plays its rounds and reports; both land on the results.
    for (const player of players) {
      const heading = player.page.getByRole('heading', { name: 'Team B Wins' });
      await heading.waitFor({ timeout: 60_000 });
      // Each reads their own result beside the winner: the guest played for team B.
      assert.equal(await heading.locator('xpath=..').locator('.outcome-badge').textContent(), player === guest ? 'Victory' : 'Defeat');
      const progression = player.page.getByRole('region', { name: 'Progression' });
      await progression.getByText(/^\+[1-9]\d*$/).waitFor({ timeout: 15_000 });
      assert.match(await progression.getByText(/crowns$/).textContent(), /^\d+ crowns$/);
      // Quest rewards: the first finished match for both, the first win for the winner only.
      const quests = await progression.locator('dd').nth(2).textContent();
      assert.match(quests, /First Deployment \+50/);
      assert.equal(/First Victory/.test(quests), player === guest, quests);
      const roster = player.page.getByRole('region', { name: 'Players' });
      await roster.getByText('Hana Host').waitFor();
      await roster.getByText('Gus Guest').waitFor();
    }
    await shootBothSizes(guest.page, 'post-game');

    // Once the post-game is left, the match stays in the guest's History and opens into the same summary.
    await nav(guest.page, 'History');
    await guest.page.getByLabel('Mode').selectOption('lobby');
    const played = guest.page.getByRole('button', { expanded: false }).filter({ hasText: 'Hana Host vs Gus Guest' });
    await played.getByText('Victory').waitFor();
    await played.click();
    await guest.page.getByRole('heading', { name: 'Team B Wins' }).waitFor();
    await guest.page.getByRole('region', { name: 'Players' }).getByText('Hana Host').waitFor();
    await shootBothSizes(guest.page, 'history-multiplayer');

    // The host's launcher started the match server once: the relaunch met it listening.
    const hostLog = host.native.launcherLog();
    assert.equal(count(hostLog, 'spawned Korva host pid='), 1, hostLog);
    assert.equal(count(hostLog, 'skipping duplicate host spawn'), 1, hostLog);
    assert.equal(count(hostLog, 'spawned Korva client pid='), 2, hostLog);
    const guestLog = guest.native.launcherLog();
    assert.equal(count(guestLog, 'spawned Korva host'), 0, guestLog);
    assert.equal(count(guestLog, 'spawned Korva client pid='), 1, guestLog);
    assert.doesNotMatch(hostLog + guestLog, /-authToken (?!<redacted>)/);
    const [guestLaunch] = guest.native.calls.filter((call) => call.name === 'launch_korva');
    assert.equal(guestLaunch.args.args.role, 'client');
    assert.equal(guestLaunch.args.args.server, `127.0.0.1:${serverPort}`);
    assert.equal(guestLaunch.args.args.faction, 'undead');

    // The lobby reads completed in both launchers.
    for (const player of players) {
      await nav(player.page, 'Multiplayer');
      await player.page.getByRole('heading', { name: lobbyName }).waitFor();
      assert.equal(await player.page.getByRole('button', { name: 'Match Complete' }).isDisabled(), true);
    }
  });
});
