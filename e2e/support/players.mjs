// Steps a flow repeats for every player it needs.

// Registers through the form; the stand-in service hands the code back, so the field fills itself.
export async function registerPlayer(page, email, displayName, { stopAtCode = false } = {}) {
  const createTab = page.getByRole('tab', { name: 'Create' });
  if ((await createTab.getAttribute('aria-selected')) !== 'true') await createTab.click();
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Display name').fill(displayName);
  await page.getByLabel('Password', { exact: true }).fill('password1');
  await page.getByLabel('Confirm password').fill('password1');
  await page.getByRole('button', { name: 'Create Account' }).click();
  const code = page.getByLabel('Verification code');
  await code.waitFor();
  if (stopAtCode) return;
  await page.getByRole('button', { name: 'Verify Email' }).click();
  await page.getByRole('button', { name: 'Log out' }).waitFor();
}
