// Screenshots of the shop, friends and chat screens: a new player with nobody yet, and the seeded demo
// commander with a friend, requests both ways and a busy global thread.
import { join } from 'node:path';
import { DemoPassword, nav } from './journey.mjs';
import { registerPlayer } from './players.mjs';

const DemoPlayer = { email: 'demo@korva.test', password: DemoPassword };

async function settled(page) {
  await page.waitForLoadState('networkidle');
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

export async function captureSocialScreens(harness, viewport, out, size) {
  const shotOf = (page) => async (name) => {
    await settled(page);
    await page.screenshot({ path: join(out, `${name}-${size}.png`) });
  };

  // A brand-new player: the campfire, an empty search and the chat's global thread only.
  {
    const { page } = await harness.newSession(viewport);
    const shot = shotOf(page);
    await page.goto(harness.url);
    await page.getByRole('heading', { name: 'Log in' }).waitFor();
    await registerPlayer(page, `social-${size}-${Date.now()}@example.com`, 'Nell Newcomer');
    await nav(page, 'Friends');
    await page.getByText('The camp has room.').waitFor();
    await shot('friends-empty');
    await nav(page, 'Shop');
    await page.getByRole('heading', { name: 'Choose Your Army' }).waitFor();
    await shot('shop-new-player');
  }

  const { page } = await harness.newSession(viewport);
  const shot = shotOf(page);
  await page.goto(harness.url);
  await page.getByRole('heading', { name: 'Log in' }).waitFor();
  await page.getByLabel('Email').fill(DemoPlayer.email);
  await page.getByLabel('Password', { exact: true }).fill(DemoPlayer.password);
  await page.getByRole('button', { name: 'Log In' }).click();
  await page.getByRole('button', { name: 'Log out' }).waitFor();

  await nav(page, 'Shop');
  await page.getByText('900 crowns').waitFor();
  await shot('shop');
  await page.getByRole('list', { name: 'Factions' }).getByRole('button', { name: /Tidescale/ }).click();
  await page.getByRole('region', { name: 'Tidescale details' }).waitFor();
  await shot('shop-tidescale');

  await nav(page, 'Friends');
  await page.getByRole('list', { name: 'Accepted friends' }).getByText('Mira').waitFor();
  await page.getByRole('region', { name: 'Requests' }).waitFor();
  await shot('friends');
  await page.getByLabel('Search by name or email').fill('ys');
  await page.getByRole('list', { name: 'Search results' }).getByText('Ysolde').waitFor();
  await shot('friends-search');

  await nav(page, 'Chat');
  const conversation = page.getByRole('region', { name: 'Conversation' });
  await conversation.getByRole('heading', { name: 'Global' }).waitFor();
  await conversation.getByRole('list', { name: 'Messages' }).waitFor();
  const composer = conversation.getByRole('textbox', { name: 'Message' });
  await composer.fill(`Looking for a 3v3 at ${size}, Forest Basin. Anyone?`);
  await conversation.getByRole('button', { name: 'Send' }).click();
  await conversation.getByText(`Looking for a 3v3 at ${size}`).waitFor();
  await shot('chat');

  // A direct thread nobody has written in yet.
  await page.getByRole('region', { name: 'Direct messages' }).getByRole('button', { name: /Mira/ }).click();
  await conversation.getByText('The line is quiet.').waitFor();
  await shot('chat-quiet');
}
