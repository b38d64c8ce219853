// Screenshots of the ranked, Bootcamp, campaign, post-game and history screens (runs, multiplayer and ranked matches), signed in as a seeded
// player who may queue for ranked and has lost campaign runs on record.
import { join } from 'node:path';
import { DemoPassword, nav } from './journey.mjs';

export const SeededPlayer = { email: 'mira@korva.test', password: DemoPassword };

async function call(serviceUrl, path, { method = 'GET', token, body } = {}) {
  const headers = { accept: 'application/json' };
  if (body !== undefined) headers['content-type'] = 'application/json';
  if (token) headers.authorization = `Bearer ${token}`;
  const response = await fetch(`${serviceUrl}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const answer = await response.json().catch(() => null);
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${answer?.error ?? response.statusText}`);
  return answer;
}

// One lost three-round campaign run: both sides buy units and upgrades, the player's stats per unit type.
function lostRun(userId) {
  const unit = (playerSlot, round, itemName, cost) => ({ playerUserId: playerSlot === 0 ? userId : 'computer', playerSlot, round, type: 'unit', itemName, itemId: itemName.toLowerCase(), cost });
  const stats = (kills, damageDealt, byUnitType) => ({ playerUserId: userId, playerSlot: 0, unitsSpawned: byUnitType.reduce((sum, entry) => sum + entry.unitsSpawned, 0), kills, deaths: 4, damageDealt, damageTaken: 610, byUnitType });
  const type = (unitType, unitsSpawned, kills, damageDealt) => ({ unitType, unitsSpawned, kills, deaths: 2, damageDealt, damageTaken: 300 });
  return {
    won: false,
    furthestRound: 3,
    goldSpent: 1060,
    finalGold: 40,
    durationSeconds: 412.6,
    finalScore: { team0: 1, team1: 2 },
    mapId: 'forest-basin',
    rounds: [
      { round: 1, winnerTeam: 0, winReason: 'center_control', durationSeconds: 121.4, scoreAfterRound: { team0: 1, team1: 0 }, playerStats: [stats(6, 812.4, [type('Archer', 4, 4, 512.4), type('Spearman', 3, 2, 300)])] },
      { round: 2, winnerTeam: 1, winReason: 'army_destroyed', durationSeconds: 148, scoreAfterRound: { team0: 1, team1: 1 }, playerStats: [stats(3, 640, [type('Knight', 2, 3, 640), type('Mage', 0, 0, 0)])] },
      { round: 3, winnerTeam: 1, winReason: 'army_destroyed', durationSeconds: 143.2, scoreAfterRound: { team0: 1, team1: 2 }, playerStats: [stats(2, 401, [])] },
    ],
    purchases: [
      unit(0, 1, 'Archer', 120),
      unit(0, 1, 'Archer', 120),
      unit(0, 1, 'Spearman', 100),
      unit(0, 2, 'Knight', 200),
      unit(0, 2, 'Knight', 200),
      { playerUserId: userId, playerSlot: 0, round: 2, type: 'tech', itemName: 'Forged Blades', itemId: 'forged-blades', cost: 150 },
      unit(0, 3, 'Mage', 170),
      unit(1, 1, 'Skeleton', 80),
      unit(1, 2, 'Wraith', 260),
    ],
  };
}

// Starts a campaign run for the player and reports it lost, as the game would with the run's launch token.
export async function reportLostRun(serviceUrl, { email, password }) {
  const { token } = await call(serviceUrl, '/auth/email/login', { method: 'POST', body: { email, password } });
  const profile = await call(serviceUrl, '/me/profile', { token });
  const { launchTokens } = await call(serviceUrl, '/single-player/matches', {
    method: 'POST',
    token,
    body: { mode: 'campaign', playerFactionId: 'barbarians', enemyFactionId: 'undead', roundsToWin: 13 },
  });
  const launch = launchTokens.find((entry) => entry.userId === profile.id) ?? launchTokens[0];
  await call(serviceUrl, `/single-player/matches/${encodeURIComponent(launch.matchId)}/report`, { method: 'POST', token: launch.token, body: lostRun(profile.id) });
  return launch.matchId;
}

export async function signInSeeded(page, url, { watchMatch } = {}) {
  await page.goto(url);
  if (watchMatch) {
    await page.evaluate((id) => localStorage.setItem('korva.activeMatchId.v1', id), watchMatch);
    await page.reload();
  }
  await page.getByRole('heading', { name: 'Log in' }).waitFor();
  await page.getByLabel('Email').fill(SeededPlayer.email);
  await page.getByLabel('Password', { exact: true }).fill(SeededPlayer.password);
  await page.getByRole('button', { name: 'Log In' }).click();
  await page.getByRole('button', { name: 'Log out' }).waitFor();
}


export async function capturePlayScreens(harness, viewport, out, size) {
  const { page } = await harness.newSession(viewport);
  const shot = (name) => page.screenshot({ path: join(out, `${name}-${size}.png`) });
  // The run's match is watched from before sign-in, so the launcher opens its post-game screen.
  const lost = await reportLostRun(harness.serviceUrl, SeededPlayer);
  await signInSeeded(page, harness.url, { watchMatch: lost });

  await page.getByRole('heading', { name: 'Team B Wins' }).waitFor();
  await page.waitForLoadState('networkidle');
  await shot('postgame');

  await nav(page, 'History');
  await page.getByRole('heading', { name: 'Match History', level: 2 }).waitFor();
  await page.getByRole('button', { expanded: false }).first().click();
  await page.getByRole('article', { name: /^Battle report / }).waitFor();
  await page.waitForLoadState('networkidle');
  await shot('history-battle-report');
  await page.getByRole('region', { name: 'Army investment' }).scrollIntoViewIfNeeded();
  await shot('history-battle-report-rounds');

  await nav(page, 'Bootcamp');
  await page.getByRole('heading', { name: 'Korva Fundamentals' }).waitFor();
  await page.waitForLoadState('networkidle');
  await shot('bootcamp');

  await nav(page, 'Single Player');
  await page.getByRole('heading', { name: 'Throne of the Deathless King' }).waitFor();
  await page.getByText('#1', { exact: true }).first().click();
  await page.getByRole('region', { name: 'Single Player Leaderboards' }).getByRole('article').waitFor();
  await page.waitForLoadState('networkidle');
  await shot('campaign');

  await nav(page, 'Ranked');
  await page.getByRole('heading', { name: 'Ranked Queues' }).waitFor();
  await page.waitForLoadState('networkidle');
  await shot('ranked');
  const duel = page.getByRole('region', { name: 'Ranked Duel' });
  const matchPanel = duel.getByRole('group', { name: 'Ranked match' });
  await duel.getByRole('button', { name: 'Queue' }).click();
  await duel.getByText('Searching').waitFor();
  await duel.getByRole('group', { name: 'Searching' }).scrollIntoViewIfNeeded();
  await shot('ranked-searching');
  // The service fills the match with a computer opponent after a few seconds.
  await duel.getByRole('button', { name: 'Accept' }).waitFor({ timeout: 20_000 });
  await matchPanel.scrollIntoViewIfNeeded();
  await shot('ranked-accepting');
  await duel.getByRole('button', { name: 'Accept' }).click();
  await duel.getByRole('button', { name: 'Lock faction' }).waitFor();
  await matchPanel.scrollIntoViewIfNeeded();
  await shot('ranked-faction-select');
  const factionSelect = duel.getByLabel('Ranked faction');
  const usable = await factionSelect.locator('option:not([disabled])').first().getAttribute('value');
  await factionSelect.selectOption(usable);
  await duel.getByRole('button', { name: 'Lock faction' }).click();
  await duel.getByRole('button', { name: 'Launch ranked' }).waitFor();
  await matchPanel.scrollIntoViewIfNeeded();
  await shot('ranked-launch-ready');
  await page.context().close();
  const ranked = await finishRankedMatch(harness.serviceUrl, SeededPlayer);
  await reportLobbyMatch(harness.serviceUrl, SeededPlayer, { email: 'sela@korva.test', password: DemoPassword });
  if (ranked) await captureMatchResults(harness, viewport, out, size, ranked);
}

// The post-game of a ranked match, then History's multiplayer and ranked modes, each with its newest match open.
async function captureMatchResults(harness, viewport, out, size, rankedMatchId) {
  const { page } = await harness.newSession(viewport);
  const shot = (name) => page.screenshot({ path: join(out, `${name}-${size}.png`) });
  await signInSeeded(page, harness.url, { watchMatch: rankedMatchId });
  await page.getByRole('heading', { name: /^Team [AB] Wins$/ }).waitFor();
  await page.getByRole('button', { name: 'Back To Ranked' }).waitFor();
  await page.waitForLoadState('networkidle');
  await shot('postgame-ranked');

  await nav(page, 'History');
  for (const [mode, name] of [
    ['lobby', 'history-multiplayer'],
    ['ranked', 'history-ranked'],
  ]) {
    await page.getByLabel('Mode').selectOption(mode);
    await page.getByRole('button', { expanded: false }).first().click();
    await page.getByRole('region', { name: 'Players' }).waitFor();
    await page.waitForLoadState('networkidle');
    await shot(name);
  }
  await page.context().close();
}

// A 1v1 lobby between the player and another seeded player, played and reported as the host's match server would.
async function reportLobbyMatch(serviceUrl, host, guest) {
  const login = async ({ email, password }) => (await call(serviceUrl, '/auth/email/login', { method: 'POST', body: { email, password } })).token;
  const [hostToken, guestToken] = [await login(host), await login(guest)];
  const lobby = await call(serviceUrl, '/lobbies', { method: 'POST', token: hostToken, body: { name: 'Shot duel', size: 1, privacy: 'public', mapId: 'stone-crossing' } });
  const lobbyPath = `/lobbies/${encodeURIComponent(lobby.id)}`;
  await call(serviceUrl, `${lobbyPath}/join`, { method: 'POST', token: guestToken });
  await call(serviceUrl, `${lobbyPath}/members/me`, { method: 'PATCH', token: hostToken, body: { factionId: 'undead', ready: true } });
  await call(serviceUrl, `${lobbyPath}/members/me`, { method: 'PATCH', token: guestToken, body: { factionId: 'orcs', ready: true } });
  const { launchTokens } = await call(serviceUrl, `${lobbyPath}/start`, { method: 'POST', token: hostToken, body: { hostAddress: '127.0.0.1:7777' } });
  const server = launchTokens.find((entry) => entry.role === 'host') ?? launchTokens[0];
  const { participants } = await call(serviceUrl, `/matches/${encodeURIComponent(server.matchId)}`, { token: hostToken });
  const totals = (kills) => ({ kills, deaths: 5, damageDealt: 2400 + kills * 100, damageTaken: 2000, unitsSpawned: 18, purchases: 9, goldSpent: 2100, finalGold: 60 });
  await call(serviceUrl, `/matches/${encodeURIComponent(server.matchId)}/report`, {
    method: 'POST',
    token: server.token,
    body: {
      players: participants.map((entry, i) => ({ userId: entry.userId, totals: totals(9 - i * 3) })),
      finalScore: { team0: 3, team1: 1 },
      winnerTeam: 0,
      durationSeconds: 512,
      rounds: [1, 2, 3, 4].map((round) => ({
        round,
        winnerTeam: round === 2 ? 1 : 0,
        winReason: round === 2 ? 'army_destroyed' : 'center_control',
        durationSeconds: 120,
        scoreAfterRound: { team0: round < 2 ? round : round - 1, team1: round < 2 ? 0 : 1 },
      })),
    },
  });
}

// Reports the player's launched ranked match as the match server would, so the next screenshots queue afresh.
async function finishRankedMatch(serviceUrl, { email, password }) {
  const { token } = await call(serviceUrl, '/auth/email/login', { method: 'POST', body: { email, password } });
  const { match } = await call(serviceUrl, '/ranked/session', { token });
  if (!match?.matchId) return undefined;
  const { launchToken } = await call(serviceUrl, `/ranked/matches/${encodeURIComponent(match.id)}/launch`, { token });
  await call(serviceUrl, `/matches/${encodeURIComponent(match.matchId)}/report`, {
    method: 'POST',
    token: launchToken.token,
    body: { players: [], finalScore: { team0: 2, team1: 1 }, winnerTeam: 0, durationSeconds: 300, rounds: [] },
  });
  return match.matchId;
}
