import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, startHarness } from '../support/harness.mjs';

const missing = missingPrerequisite();

describe('sign-in against the stand-in service', { skip: missing ? `skipped: ${missing}` : false, timeout: 180_000 }, () => {
  let harness;
  before(async () => {
    harness = await startHarness();
  });
  after(async () => {
    await harness?.stop();
  });

  it('registers, verifies with the code, reaches the shell, logs out and logs in again', async () => {
    const { context, page } = await harness.newSession();
    const email = `e2e-${Date.now()}@example.com`;
    try {
      await page.goto(harness.url);
      await page.getByRole('heading', { name: 'Log in' }).waitFor();
      assert.equal(await page.getByLabel('Player').textContent(), 'Guest');

      await page.getByRole('tab', { name: 'Create' }).click();
      await page.getByLabel('Email').fill(email);
      await page.getByLabel('Display name').fill('Eve Tester');
      await page.getByLabel('Password', { exact: true }).fill('password1');
      await page.getByLabel('Confirm password').fill('password1');
      await page.getByLabel('Confirm password').press('Enter');

      // The stand-in service hands the code back directly, so the field fills itself.
      const code = page.getByLabel('Verification code');
      await code.waitFor();
      assert.match(await code.inputValue(), /^\d{6}$/);
      await page.getByRole('button', { name: 'Verify Email' }).click();

      await page.getByRole('button', { name: 'Log out' }).waitFor();
      assert.equal(await page.getByLabel('Player').textContent(), 'Eve Tester');
      assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'Command Center');
      assert.equal(await page.getByRole('status').textContent(), 'Signed in as Eve Tester');
      assert.equal(await page.getByRole('navigation', { name: 'Main' }).getByRole('button').count(), 11);

      await page.getByRole('button', { name: 'Log out' }).click();
      await page.getByRole('heading', { name: 'Log in' }).waitFor();
      assert.equal(await page.getByLabel('Player').textContent(), 'Guest');
      assert.equal(await page.evaluate(() => localStorage.getItem('korva.session.v2')), null);

      await page.getByLabel('Email').fill(email);
      await page.getByLabel('Password', { exact: true }).fill('password1');
      await page.getByRole('button', { name: 'Log In' }).click();
      await page.getByRole('button', { name: 'Log out' }).waitFor();
      assert.equal(await page.getByLabel('Player').textContent(), 'Eve Tester');

      // A reload restores the session from storage.
      await page.reload();
      await page.getByRole('button', { name: 'Log out' }).waitFor();
      assert.equal(await page.getByRole('status').textContent(), 'Signed in as Eve Tester');
    } finally {
      await context.close();
    }
  });

  it('shows the service message for a wrong password', async () => {
    const { context, page } = await harness.newSession();
    try {
      await page.goto(harness.url);
      await page.getByLabel('Email').fill('nobody@example.com');
      await page.getByLabel('Password', { exact: true }).fill('password1');
      await page.getByRole('button', { name: 'Log In' }).click();
      const alert = page.getByRole('alert');
      await alert.waitFor();
      assert.notEqual((await alert.textContent())?.trim(), '');
      assert.equal(await page.getByRole('button', { name: 'Log out' }).count(), 0);
    } finally {
      await context.close();
    }
  });
});
