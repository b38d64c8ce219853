// What the journeys share: the way around the shell, status waits and screenshots at both window sizes.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './interfaceBuild.mjs';

export const shotsDir = process.env.KORVA_E2E_SHOTS ?? join(repoRoot, 'test-results', 'journeys');

// The launcher window opens at 1280 x 800 and never gets smaller than 960 x 640.
export const WindowSizes = [
  ['1280x800', { width: 1280, height: 800 }],
  ['960x640', { width: 960, height: 640 }],
];

// Saves the page at both sizes as NAME-1280x800.png and NAME-960x640.png, then goes back to the first size.
export async function shootBothSizes(page, name) {
  mkdirSync(shotsDir, { recursive: true });
  const paths = [];
  for (const [size, viewport] of WindowSizes) {
    await page.setViewportSize(viewport);
    // Let the layout settle at the new size before the picture.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const path = join(shotsDir, `${name}-${size}.png`);
    await page.screenshot({ path });
    paths.push(path);
  }
  await page.setViewportSize(WindowSizes[0][1]);
  return paths;
}

export const nav = (page, label) => page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: label }).click();

// The status line shows on the Command Center, in Settings and above the sign-in form.
export async function waitForStatus(page, text, timeout = 30_000) {
  await page.getByRole('status').filter({ hasText: text }).first().waitFor({ timeout });
}

// The seeded accounts' password (the stand-in service's demo password setting).
export const DemoPassword = process.env.KORVA_DEMO_PASSWORD ?? 'korva-demo';

export async function signIn(page, url, email, password = DemoPassword) {
  await page.goto(url);
  await page.getByRole('heading', { name: 'Log in' }).waitFor();
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Log In' }).click();
  await page.getByRole('button', { name: 'Log out' }).waitFor();
}
