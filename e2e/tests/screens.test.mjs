// Every screen at the window's sizes and below the narrow-window width, in one browser against one service:
// the page scrolls to its last control, the main action shows without scrolling at the smallest window,
// axe finds nothing serious, and keyboard actions never drop the focus to the page body.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { AxeBuilder } from '@axe-core/playwright';
import { missingPrerequisite, startHarness } from '../support/harness.mjs';
import { DemoPassword, nav } from '../support/journey.mjs';

const missing = missingPrerequisite();

const Sizes = [
  ['860x700', { width: 860, height: 700 }],
  ['960x640', { width: 960, height: 640 }],
  ['1280x800', { width: 1280, height: 800 }],
];

// Each screen by its sidebar label, and the control a player comes for.
const Screens = [
  ['Home', (page) => page.getByRole('form', { name: 'Create game' }).getByRole('button', { name: 'Create Game' })],
  ['Bootcamp', (page) => page.getByRole('button', { name: 'Start Lesson' })],
  ['Single Player', (page) => page.getByRole('button', { name: 'Launch Campaign' })],
  // Mira hosts the seeded duel: her room has the host address, the faction select and the Ready box.
  ['Multiplayer', (page) => page.getByRole('button', { name: 'Start And Launch Host' })],
  ['Ranked', (page) => page.getByRole('region', { name: 'Ranked Duel' }).getByRole('button', { name: 'Queue for Ranked Duel' })],
  ['Shop', (page) => page.getByRole('region', { name: /details$/ }).getByRole('button', { name: /^Buy|Owned|Playable|Available|Locked/ })],
  ['Lobbies', (page) => page.getByRole('list', { name: 'Lobbies' }).getByRole('button').first()],
  ['Friends', (page) => page.getByRole('searchbox', { name: 'Search by name or email' })],
  ['Chat', (page) => page.getByRole('textbox', { name: 'Message' })],
  ['History', (page) => page.getByRole('main').getByRole('combobox').first()],
  ['Settings', (page) => page.getByRole('button', { name: 'Install Game Patch' })],
];

// Fully inside the window and not hidden under anything (a clipped box would fail the hit test).
function inView(locator) {
  return locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    if (box.top < 0 || box.left < 0 || box.bottom > window.innerHeight || box.right > window.innerWidth) return false;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return hit !== null && (element === hit || element.contains(hit) || hit.contains(element));
  });
}

const frames = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// Scrolls as a player does, with the wheel over the content, until nothing moves any more.
async function wheelToEnd(page) {
  const scrolled = () =>
    page.evaluate(() => `${document.scrollingElement.scrollTop}/${document.getElementById('content')?.scrollTop ?? 0}`);
  const spot = await page.evaluate(() => {
    const box = document.getElementById('content').getBoundingClientRect();
    return {
      x: box.left + 6,
      y: Math.min(box.bottom, window.innerHeight) - 12,
    };
  });
  await page.mouse.move(spot.x, spot.y);
  let last = await scrolled();
  for (let turn = 0; turn < 20; turn += 1) {
    await page.mouse.wheel(0, 2400);
    await frames(page);
    const now = await scrolled();
    if (now === last) {
      // Smooth scrolling may still be under way; settled only when a further frame changes nothing.
      await frames(page);
      if ((await scrolled()) === now) return;
    }
    last = now;
  }
}

// Scrolled to the end, the last control has come up into the window (or was above its bottom from the start).
const reached = (locator) => locator.evaluate((element) => element.getBoundingClientRect().bottom <= window.innerHeight);

// The last control of the open screen that a player can see and use.
const lastControl = (page) =>
  page
    .locator('#content')
    .locator('button:not([disabled]), a[href], input:not([disabled]), select:not([disabled]), textarea')
    .filter({ visible: true })
    .last();

async function seriousViolations(page) {
  // Only the violations are wanted; leaving out the passes' details saves most of axe's time.
  const { violations } = await new AxeBuilder({ page }).options({ resultTypes: ['violations'] }).analyze();
  return violations
    .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
}

async function signInAs(page, url, email) {
  await page.goto(url);
  await page.getByRole('heading', { name: 'Log in' }).waitFor();
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(DemoPassword);
  await page.getByRole('button', { name: 'Log In' }).click();
  await page.getByRole('button', { name: 'Log out' }).waitFor();
}

// Focus after an action: on a control of the screen, never the page body.
const focusedControl = (page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return 'body';
    return `${active.tagName.toLowerCase()} ${active.getAttribute('aria-label') || active.textContent?.trim() || ''}`;
  });

async function waitForFocusSettled(page, request) {
  await request;
  await page.waitForLoadState('networkidle');
  await frames(page);
}

describe('every screen, by size, keyboard and axe', { skip: missing ? `skipped: ${missing}` : false, timeout: 300_000 }, () => {
  let harness;
  let page;
  before(async () => {
    harness = await startHarness();
    ({ page } = await harness.newSession(Sizes[2][1]));
  });
  after(async () => {
    await harness?.stop();
  });

  it('every screen scrolls to its last control, shows its main action at 960 x 640 and has no serious axe finding', async () => {
    const problems = [];
    await page.goto(harness.url);
    await page.getByRole('heading', { name: 'Log in' }).waitFor();
    for (const [size, viewport] of Sizes) {
      await page.setViewportSize(viewport);
      await frames(page);
      if (size === '960x640' && !(await inView(page.getByRole('button', { name: 'Log In' }))))
        problems.push(`sign-in ${size}: "Log In" below the fold`);
      await wheelToEnd(page);
      if (!(await reached(lastControl(page)))) problems.push(`sign-in ${size}: cannot scroll to its last control`);
    }
    problems.push(...(await seriousViolations(page)).map((line) => `sign-in: ${line}`));

    await signInAs(page, harness.url, 'mira@korva.test');
    for (const [label, mainAction] of Screens) {
      await nav(page, label);
      await mainAction(page).waitFor();
      await page.waitForLoadState('networkidle');
      for (const [size, viewport] of Sizes) {
        await page.setViewportSize(viewport);
        // Back to the top, as when the screen opens.
        await page.evaluate(() => {
          document.scrollingElement.scrollTop = 0;
          document.getElementById('content').scrollTop = 0;
        });
        await frames(page);
        if (size === '960x640' && !(await inView(mainAction(page)))) problems.push(`${label} ${size}: main action not in view`);
        await wheelToEnd(page);
        if (!(await reached(lastControl(page)))) problems.push(`${label} ${size}: cannot scroll to its last control`);
      }
      problems.push(...(await seriousViolations(page)).map((line) => `${label}: ${line}`));
    }
    assert.deepEqual(problems, []);
  });

  it('the searching ranked card keeps "Leave queue" in view at 1280 x 800', async () => {
    await page.setViewportSize(Sizes[2][1]);
    await nav(page, 'Ranked');
    const duel = page.getByRole('region', { name: 'Ranked Duel' });
    await duel.getByRole('button', { name: 'Queue for Ranked Duel' }).click();
    const leave = duel.getByRole('button', { name: 'Leave queue' });
    await leave.waitFor();
    await page.evaluate(() => (document.getElementById('content').scrollTop = 0));
    await frames(page);
    assert.equal(await inView(leave), true);
    await leave.click();
    await duel.getByRole('button', { name: 'Queue for Ranked Duel' }).waitFor();
  });

  it('the skip link leads past the sidebar; the lobby Ready box and faction select keep the focus, one choice one request', async () => {
    // The skip link is the stop before the sidebar; it hands the focus to the open screen.
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button').first().focus();
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusedControl(page), 'a Skip to content');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    const afterSkip = await page.evaluate(() => document.activeElement?.closest('#content') !== null);
    assert.equal(afterSkip, true, 'the Tab after the skip link lands in the content');

    await nav(page, 'Multiplayer');
    await page.getByRole('button', { name: 'Start And Launch Host' }).waitFor();
    const patches = [];
    page.on('request', (request) => {
      if (request.method() === 'PATCH' && request.url().includes('/members/me')) patches.push(request.postDataJSON());
    });

    const ready = page.getByRole('checkbox', { name: 'Ready' });
    const wasReady = await ready.isChecked();
    await ready.focus();
    const readySent = page.waitForResponse((response) => response.url().includes('/members/me'));
    await page.keyboard.press('Space');
    await waitForFocusSettled(page, readySent);
    assert.equal(await ready.isChecked(), !wasReady);
    assert.equal(await focusedControl(page), 'input ');

    const faction = page.getByLabel('Faction');
    await faction.focus();
    const before = await faction.inputValue();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(patches.length, 1, 'arrow steps send nothing');
    const chosen = await faction.inputValue();
    assert.notEqual(chosen, before);
    const factionSent = page.waitForResponse((response) => response.url().includes('/members/me'));
    await page.keyboard.press('Enter');
    await waitForFocusSettled(page, factionSent);
    assert.deepEqual(patches.slice(1), [{ factionId: chosen }]);
    assert.equal(await faction.inputValue(), chosen);
    assert.match(await focusedControl(page), /^select/);

    // A button disabled while its action runs has the focus back afterwards.
    const refresh = page.getByRole('region', { name: 'Stone Crossing duel' }).getByRole('button', { name: 'Refresh' });
    await refresh.focus();
    const reloaded = page.waitForResponse((response) => response.request().method() === 'GET' && response.url().endsWith('/lobbies'));
    await page.keyboard.press('Enter');
    await waitForFocusSettled(page, reloaded);
    assert.equal(await focusedControl(page), 'button Refresh');
  });

  it('Shop Buy and the friend actions leave the focus on a control', async () => {
    await nav(page, 'Shop');
    const roster = page.getByRole('list', { name: 'Factions' });
    await roster.getByRole('button').first().waitFor();
    // The first faction still for sale to this player.
    const forSale = roster.getByRole('button', { name: /crowns$/ }).first();
    const name = (await forSale.getAttribute('aria-label')).split(',')[0];
    await forSale.click();
    const buy = page.getByRole('region', { name: `${name} details` }).getByRole('button', { name: /^Buy/ });
    await buy.focus();
    const bought = page.waitForResponse((response) => response.url().includes('/buy'));
    await page.keyboard.press('Enter');
    await waitForFocusSettled(page, bought);
    await page
      .getByRole('region', { name: `${name} details` })
      .getByRole('button', { name: 'Owned' })
      .waitFor();
    await frames(page);
    assert.equal(await focusedControl(page), `button ${name}, Playable`);

    // The demo commander has a request each way: decline the incoming one, cancel the outgoing one.
    await page.getByRole('button', { name: 'Log out' }).click();
    await signInAs(page, harness.url, 'demo@korva.test');
    await nav(page, 'Friends');
    for (const [list, action] of [
      ['Incoming requests', 'Decline'],
      ['Outgoing requests', 'Cancel'],
    ]) {
      const button = page.getByRole('list', { name: list }).getByRole('button', { name: action }).first();
      await button.focus();
      const done = page.waitForResponse((response) => response.request().method() === 'GET' && response.url().endsWith('/friends'));
      await page.keyboard.press('Enter');
      await waitForFocusSettled(page, done);
      assert.notEqual(await focusedControl(page), 'body', `after ${action}`);
    }
    // Removing the last friend leaves the friends heading with the focus.
    const remove = page.getByRole('list', { name: 'Accepted friends' }).getByRole('button', { name: 'Remove' }).first();
    await remove.focus();
    const removed = page.waitForResponse((response) => response.request().method() === 'GET' && response.url().endsWith('/friends'));
    await page.keyboard.press('Enter');
    await waitForFocusSettled(page, removed);
    assert.equal(await focusedControl(page), 'h2 Friends');
  });
});
