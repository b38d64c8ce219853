// Runs inside a private network namespace under Xvfb (tests/window.test.mjs starts it): the launcher's
// service address is fixed when it is built (127.0.0.1:8790), so here that port is this journey's own.
// The host plays in the launcher window; the guest in a page whose native side is build/korva-bridge.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freePort, repoRoot, startHarness } from '../support/harness.mjs';
import { nav } from '../support/journey.mjs';
import { attachNativeHost } from '../support/nativeHost.mjs';
import { registerPlayer } from '../support/players.mjs';
import { LauncherWindow } from '../support/webdriver.mjs';

const launcher = process.env.KORVA_LAUNCHER ?? join(repoRoot, 'build', 'korva-launcher');
const driver = process.env.KORVA_WEBDRIVER ?? 'WebKitWebDriver';
const step = (what) => console.log(`window journey: ${what}`);
const count = (text, pattern) => text.split('\n').filter((line) => line.includes(pattern)).length;

// Every text the status line shows from now on, kept in the page; the screen may be switched meanwhile.
const recordStatuses = `window.__statuses = [];
  const record = () => {
    const text = document.querySelector('[role=status]')?.textContent;
    if (text && window.__statuses.at(-1) !== text) window.__statuses.push(text);
  };
  new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });`;

describe('a lobby match hosted in the launcher window', { timeout: 240_000 }, () => {
  let harness;
  let window;
  before(async () => {
    harness = await startHarness({ servicePort: 8790 });
  });
  after(async () => {
    await window?.close();
    await harness?.stop();
  });

  it('the host starts from the window, both launchers start the stand-in game once each, the Command Center shows each step', async () => {
    const stamp = Date.now();
    const hostData = join(harness.work, 'host-data');
    window = await LauncherWindow.open({
      driver,
      launcher,
      env: { ...process.env, XDG_DATA_HOME: hostData, KORVA_DEVGAME_SECONDS: '3', KORVA_DEVGAME_WINNER: '1' },
      logFile: join(harness.work, 'webdriver.log'),
    });
    await window.waitFor('return [...document.querySelectorAll("h1, h2, h3")].some((h) => h.textContent.trim() === "Log in")', [], 30_000, 'the sign-in form');
    await window.click('Create');
    await window.type('Email', `hana-${stamp}@example.com`);
    await window.type('Display name', 'Hana Host');
    await window.type('Password', 'password1');
    await window.type('Confirm password', 'password1');
    await window.click('Create Account');
    await window.waitFor(
      'const e = [...document.querySelectorAll("input")].find((i) => i.labels?.[0]?.textContent.trim() === "Verification code"); return e && /^\\d{6}$/.test(e.value);',
      [],
      15_000,
      'the verification code',
    );
    await window.click('Verify Email');
    await window.waitForStatus('Korva game 0.2.0 is ready.', 90_000);
    step('host signed in, game installed');

    const { context, page: guest } = await harness.newSession();
    const guestNative = await attachNativeHost(context, join(harness.work, 'guest-data'), { KORVA_DEVGAME_SECONDS: '3', KORVA_DEVGAME_WINNER: '1' });
    await guest.goto(harness.url);
    await guest.getByRole('heading', { name: 'Log in' }).waitFor();
    await registerPlayer(guest, `gus-${stamp}@example.com`, 'Gus Guest');
    await guest.getByRole('status').filter({ hasText: 'Korva game 0.2.0 is ready.' }).waitFor({ timeout: 90_000 });
    step('guest signed in, game installed');

    const lobbyName = `Window duel ${stamp}`;
    const serverPort = await freePort();
    await window.click('Lobbies');
    await window.type('Game name', lobbyName);
    await window.click('Create Game');
    await window.waitFor(`return [...document.querySelectorAll('h2')].some((h) => h.textContent === ${JSON.stringify(lobbyName)})`, [], 15_000, 'the new room');
    await window.type('Host address', `127.0.0.1:${serverPort}`);

    await nav(guest, 'Lobbies');
    await guest.getByRole('listitem').filter({ hasText: lobbyName }).getByRole('button', { name: 'Join' }).click();
    await guest.getByRole('heading', { name: lobbyName }).waitFor();
    await guest.getByLabel('Faction').selectOption('undead');
    await guest.getByLabel('Ready').check();
    step('guest joined and is ready');

    await window.waitFor(
      `const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Start And Launch Host'); return b && !b.disabled;`,
      [],
      20_000,
      'the start button enabled for a full lobby',
    );
    await guest.evaluate(recordStatuses);
    await nav(guest, 'Home');
    // One script: start, then show the Command Center at once, so every step of the launch is seen there.
    await window.run(`${recordStatuses}
      [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Start And Launch Host').click();
      [...document.querySelectorAll('nav button')].find((e) => e.textContent.trim() === 'Home').click();`);
    step('host started the match');

    const hostLogText = () => readFileSync(join(hostData, 'com.korva.launcher', 'logs', 'korva-launcher.log'), 'utf8');
    try {
      await window.waitFor(`return [...document.querySelectorAll('h1, h2')].some((h) => h.textContent.trim() === 'Team B Wins')`, [], 60_000, 'the host\'s post-game screen');
    } catch (error) {
      const shown = await window.run('return [window.__statuses, document.querySelector("h1")?.textContent]').catch(() => 'unknown');
      error.message += `\nhost statuses and heading: ${JSON.stringify(shown)}\nhost launcher log:\n${hostLogText()}`;
      throw error;
    }
    await guest.getByRole('heading', { name: 'Team B Wins' }).waitFor({ timeout: 60_000 });
    step('both read Team B Wins');

    const match = /^Hosting (\S+) at /;
    const hostSteps = await window.run('return window.__statuses');
    const matchId = hostSteps.map((text) => match.exec(text)?.[1]).find(Boolean);
    assert.ok(matchId, hostSteps.join('\n'));
    const hostGame = join(hostData, 'com.korva.launcher', 'game', 'Korva.exe');
    for (const expected of ['Checking Korva game files...', `Launching game 0.2.0 from ${hostGame}`, `Hosting ${matchId} at 127.0.0.1:${serverPort}`]) {
      assert.ok(hostSteps.includes(expected), `host Command Center never showed "${expected}":\n${hostSteps.join('\n')}`);
    }
    const guestSteps = await guest.evaluate(() => window.__statuses);
    for (const expected of [`Launching ${lobbyName}...`, 'Checking Korva game files...', `Joining ${matchId} at 127.0.0.1:${serverPort}`]) {
      assert.ok(guestSteps.includes(expected), `guest Command Center never showed "${expected}":\n${guestSteps.join('\n')}`);
    }

    // The window's own start launched the host's game once; the auto-launch of the same lobby did not repeat it.
    const hostLog = hostLogText();
    assert.equal(count(hostLog, 'launch_korva requested'), 1, hostLog);
    assert.equal(count(hostLog, 'spawned Korva host pid='), 1, hostLog);
    assert.equal(count(hostLog, 'spawned Korva client pid='), 1, hostLog);
    const guestLog = guestNative.launcherLog();
    assert.equal(count(guestLog, 'spawned Korva host'), 0, guestLog);
    assert.equal(count(guestLog, 'spawned Korva client pid='), 1, guestLog);
    const [guestLaunch] = guestNative.calls.filter((call) => call.name === 'launch_korva');
    assert.equal(guestLaunch.args.args.role, 'client');
    assert.equal(guestLaunch.args.args.matchId, matchId);
  });
});
