// Captures the sign-in screen and the shell for a visual check: node support/screenshots.mjs [DIR]
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { missingPrerequisite, repoRoot, startHarness } from './harness.mjs';

const missing = missingPrerequisite();
if (missing) {
  console.error(`screenshots: ${missing}`);
  process.exit(1);
}
const out = resolve(process.argv[2] ?? join(repoRoot, 'test-results', 'screenshots'));
mkdirSync(out, { recursive: true });

const harness = await startHarness();
try {
  for (const [name, viewport] of [['wide', { width: 1280, height: 800 }], ['narrow', { width: 760, height: 900 }]]) {
    const { page } = await harness.newSession(viewport);
    await page.goto(harness.url);
    await page.getByRole('heading', { name: 'Log in' }).waitFor();
    await page.waitForLoadState('networkidle');
    await page.screenshot({ path: join(out, `sign-in-${name}.png`), fullPage: name === 'narrow' });

    await page.getByRole('tab', { name: 'Create' }).click();
    await page.getByLabel('Email').fill(`shot-${name}-${Date.now()}@example.com`);
    await page.getByLabel('Display name').fill('Eve Tester');
    await page.getByLabel('Password', { exact: true }).fill('password1');
    await page.getByLabel('Confirm password').fill('password1');
    await page.getByRole('button', { name: 'Create Account' }).click();
    await page.getByLabel('Verification code').waitFor();
    await page.screenshot({ path: join(out, `verify-${name}.png`) });
    await page.getByRole('button', { name: 'Verify Email' }).click();
    await page.getByRole('button', { name: 'Log out' }).waitFor();
    await page.screenshot({ path: join(out, `shell-${name}.png`), fullPage: name === 'narrow' });
  }
  console.log(`screenshots: written to ${out}`);
} finally {
  await harness.stop();
}
