// Captures every screen at the window's two sizes for a visual check: node support/screenshots.mjs [DIR]
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { missingPrerequisite, repoRoot, startHarness } from './harness.mjs';
import { registerPlayer } from './players.mjs';
import { captureInstallProgress } from './installShots.mjs';
import { capturePlayScreens } from './playShots.mjs';
import { captureSocialScreens } from './socialShots.mjs';

const missing = missingPrerequisite();
if (missing) {
  console.error(`screenshots: ${missing}`);
  process.exit(1);
}
const out = resolve(process.argv[2] ?? join(repoRoot, 'test-results', 'screenshots'));
mkdirSync(out, { recursive: true });

// The launcher window opens at 1280 x 800 and never gets smaller than 960 x 640.
const sizes = [
  ['1280x800', { width: 1280, height: 800 }],
  ['960x640', { width: 960, height: 640 }],
];

const harness = await startHarness();
try {
  for (const [size, viewport] of sizes) {
    const { page } = await harness.newSession(viewport);
    const shot = (name) => page.screenshot({ path: join(out, `${name}-${size}.png`) });
    await page.goto(harness.url);
    await page.getByRole('heading', { name: 'Log in' }).waitFor();
    await page.waitForLoadState('networkidle');
    await shot('sign-in');

    await page.getByRole('tab', { name: 'Create' }).click();
    await shot('sign-in-create');
    await registerPlayer(page, `shot-${size}-${Date.now()}@example.com`, 'Eve Tester', { stopAtCode: true });
    await shot('verify');
    await page.getByRole('button', { name: 'Verify Email' }).click();
    await page.getByRole('button', { name: 'Log out' }).waitFor();
    await page.getByRole('heading', { name: 'Queue, lobby, update, launch.' }).waitFor();
    await shot('command-center');

    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Multiplayer' }).click();
    await page.getByRole('heading', { name: 'Host a duel in seconds.' }).waitFor();
    await shot('lobby-room-spectator');

    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Lobbies' }).click();
    await page.getByRole('heading', { name: 'Lobby Browser' }).waitFor();
    await shot('lobby-browser');
    await page.getByRole('region', { name: 'Lobby Browser' }).getByRole('button', { name: 'Quick Create' }).click();
    await page.getByText('Start And Launch Host').waitFor();
    await shot('lobby-room-host');

    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('region', { name: 'Settings' }).waitFor();
    await shot('settings');

    await captureInstallProgress(harness, viewport, out, size);
    await capturePlayScreens(harness, viewport, out, size);
    await captureSocialScreens(harness, viewport, out, size);
  }
  console.log(`screenshots: written to ${out}`);
} finally {
  await harness.stop();
}
