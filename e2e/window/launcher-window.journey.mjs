// Runs inside a private network namespace under Xvfb (tests/window.test.mjs starts it): the launcher's
// service address is fixed when it is built (127.0.0.1:8790), so here that port is this journey's own.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startFaultProxy } from '../support/faultProxy.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { repoRoot, startService } from '../support/harness.mjs';
import { WindowSizes, shotsDir } from '../support/journey.mjs';
import { LauncherWindow } from '../support/webdriver.mjs';
import { chromium } from 'playwright-core';
import { ChromiumFlags, chromiumPath } from '../support/harness.mjs';

const launcher = process.env.KORVA_LAUNCHER ?? join(repoRoot, 'build', 'korva-launcher');
const driver = process.env.KORVA_WEBDRIVER ?? 'WebKitWebDriver';
// Progress lines, shown by the wrapping test when a journey fails.
const step = (what) => console.log(`window journey: ${what}`);
const xprobe = join(repoRoot, 'build', 'korva-xprobe');

// Saves the top-left WIDTH x HEIGHT of a screen picture (the window sits in that corner).
async function cutOut(screen, width, height, out) {
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ChromiumFlags });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const data = readFileSync(screen).toString('base64');
    await page.setContent(`<body style="margin:0"><img src="data:image/png;base64,${data}"></body>`);
    await page.locator('img').evaluate((img) => img.decode());
    await page.screenshot({ path: out, clip: { x: 0, y: 0, width, height } });
  } finally {
    await browser.close();
  }
}

describe('a new player and a launcher update in the launcher window', { timeout: 240_000 }, () => {
  let work;
  let service;
  let window;
  let proxy;
  let keyring;
  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'korva-window-'));
    keyring = await startKeyring(join(work, 'keyring'));
    // Update packages are fetched through the proxy, which can damage them; the service offers 0.1.15.
    proxy = await startFaultProxy(8790);
    service = await startService(8790, join(work, 'service'), ['--public-url', proxy.url, '--launcher-version', '0.1.15']);
  });
  after(async () => {
    await window?.close();
    await service?.stop();
    await proxy?.stop();
    keyring?.stop();
    // The window's web processes may still be writing their storage for a moment after the session ends.
    rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  });



  it('registers with the answered code, lands on the Command Center, and the background install leaves the game on disk', async () => {
    const dataHome = join(work, 'data');
    window = await LauncherWindow.open({
      driver,
      launcher,
      env: { ...process.env, ...keyring.env, XDG_DATA_HOME: dataHome, KORVA_DEVGAME_SECONDS: '2' },
      logFile: join(work, 'webdriver.log'),
    });
    step('the window is open');
    assert.equal(await window.run('return window.__KORVA_HOST__?.kind'), 'desktop');
    await window.waitFor('return [...document.querySelectorAll("h1, h2, h3")].some((h) => h.textContent.trim() === "Log in")', [], 30_000, 'the sign-in form');

    step('the sign-in form is shown');
    await window.click('Create');
    await window.type('Email', `nia-${Date.now()}@example.com`);
    await window.type('Display name', 'Nia Newcomer');
    await window.type('Password', 'password1');
    await window.type('Confirm password', 'password1');
    step('the form is filled');
    await window.click('Create Account');
    // The stand-in service answers the code itself and the field fills with it.
    await window.waitFor(
      `${'const e = [...document.querySelectorAll("input")].find((i) => i.labels?.[0]?.textContent.trim() === "Verification code");'} return e && /^\\d{6}$/.test(e.value);`,
      [],
      15_000,
      'the verification code',
    );
    step('the code is in its field');
    await window.click('Verify Email');

    await window.waitFor('return document.querySelector("[aria-label=Player]")?.textContent === "Nia Newcomer"', [], 20_000, 'the player name');
    assert.equal(await window.run('return document.querySelector("h1")?.textContent'), 'Command Center');
    step('signed in on the Command Center');
    // The session is in the journey's keyring, and nowhere in the web view's storage.
    const kept = await window.runAsync(
      'const done = arguments[arguments.length - 1]; window.__KORVA_HOST__.invoke("session:keyring", { op: "read" }).then((a) => done(a?.token ?? ""), (f) => done("failed: " + f.code));',
    );
    assert.match(kept, /^[\w-]{20,}$/, 'the keyring holds the session');
    assert.equal(await window.run('return Object.keys(localStorage).filter((k) => k.startsWith("korva.session")).length'), 0);
    assert.ok(!(await window.run('return Object.values(localStorage).join("\\n")')).includes(kept), 'no stored value carries the token');
    step('the session is in the keyring only');
    await window.waitForStatus('Korva game 0.2.0 is ready.', 90_000);
    step('the game is ready');

    const gameDir = join(dataHome, 'com.korva.launcher', 'game');
    assert.equal(readFileSync(join(gameDir, '.korva-version'), 'utf8').trim(), '0.2.0');
    assert.ok(statSync(join(gameDir, 'Korva.exe')).mode & 0o111, 'the game executable is executable');
    const log = readFileSync(join(dataHome, 'com.korva.launcher', 'logs', 'korva-launcher.log'), 'utf8');
    assert.match(log, /install_game_update requested/);
    assert.ok(!existsSync(join(dataHome, 'com.korva.launcher', 'game-staging')), 'no staging left behind');

    // The screen is the window's size, so a picture of the screen is one of the window; the smaller
    // size is cut out of it. (WebKitWebDriver's own screenshot can hang on this page.)
    mkdirSync(shotsDir, { recursive: true });
    for (const [size, { width, height }] of WindowSizes) {
      const rect = await window.rect();
      if (rect.width !== width || rect.height !== height) await window.resize(width, height);
      await sleep(500);
      const screen = join(work, `screen-${size}.png`);
      execFileSync(xprobe, ['shot', screen]);
      await cutOut(screen, width, height, join(shotsDir, `window-command-center-${size}.png`));
    }
  });

  it('offers the launcher update, refuses a tampered package, then verifies the genuine one and starts its installer', async () => {
    assert.ok(window, 'the window of the first journey is open');
    const updates = join(work, 'data', 'com.korva.launcher', 'updates');
    const installers = () =>
      existsSync(updates) ? readdirSync(updates).filter((name) => existsSync(join(updates, name, 'korva-launcher-installer'))) : [];

    proxy.state.mode = 'corrupt';
    await window.click('Launcher Update');
    const refused = await window.waitForStatus(/^Updater unavailable: /, 60_000);
    step(`tampered package: ${refused}`);
    assert.deepEqual(installers(), [], 'nothing of the refused package is kept');

    proxy.state.mode = 'pass';
    await window.click('Launcher Update');
    await window.waitForStatus('Launcher update installed. Restart Korva to finish.', 60_000);
    const [folder] = installers();
    assert.ok(folder, 'the verified package is on disk');
    const installer = join(updates, folder, 'korva-launcher-installer');
    assert.match(readFileSync(installer, 'utf8'), /Korva launcher update 0\.1\.15 installed/);
    assert.ok(statSync(installer).mode & 0o100, 'the installer is executable');
  });
});
