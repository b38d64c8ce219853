import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestService, type TestService } from "./harness.js";
import * as S from "@korva/contracts/schemas";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.stop();
});

const totals = (kills: number) => ({ kills, deaths: 3, damageDealt: 1200.5, damageTaken: 800, unitsSpawned: 14, purchases: 9, goldSpent: 2100, finalGold: 150 });
function matchReport(players: { userId: string }[], winnerTeam: 0 | 1) {
  return {
    players: players.map((p, i) => ({ userId: p.userId, totals: totals(5 + i) })),
    finalScore: winnerTeam === 0 ? { team0: 3, team1: 1 } : { team0: 1, team1: 3 },
    winnerTeam,
    durationSeconds: 412.5,
    rounds: [1, 2, 3, 4].map((round) => {
      const won = round === 1 ? 1 : round - 1;
      return {
        round,
        winnerTeam: (round === 2 ? 1 - winnerTeam : winnerTeam) as 0 | 1,
        winReason: "center_control",
        durationSeconds: 100,
        scoreAfterRound: winnerTeam === 0 ? { team0: won, team1: round > 1 ? 1 : 0 } : { team0: round > 1 ? 1 : 0, team1: won },
      };
    }),
  };
}
function runReport(won: boolean) {
  const stats = (slot: number) => ({
    playerUserId: "",
    playerSlot: slot,
    unitsSpawned: 6,
    kills: 4,
    deaths: 2,
    damageDealt: 900,
    damageTaken: 400,
    byUnitType: [
      { unitType: "Archer", unitsSpawned: 4, kills: 3, deaths: 1, damageDealt: 600, damageTaken: 200 },
      { unitType: "Knight", unitsSpawned: 2, kills: 1, deaths: 1, damageDealt: 300, damageTaken: 200 },
    ],
  });
  return {
    won,
    furthestRound: won ? 3 : 2,
    goldSpent: 450,
    finalGold: 80,
    durationSeconds: 301.2,
    finalScore: won ? { team0: 3, team1: 0 } : { team0: 0, team1: 2 },
    rounds: [1, 2].map((round) => ({
      round,
      winnerTeam: won ? (0 as const) : (1 as const),
      winReason: "army_destroyed",
      durationSeconds: 90,
      scoreAfterRound: won ? { team0: round, team1: 0 } : { team0: 0, team1: round },
      playerStats: [stats(0), stats(1)],
    })),
    purchases: [
      { playerUserId: "", playerSlot: 0, round: 1, type: "unit", itemName: "Archer", itemId: "archer", cost: 300 },
      { playerUserId: "", playerSlot: 0, round: 2, type: "tech", itemName: "Keen Fletching", itemId: "keen-fletching", cost: "150" },
      { playerUserId: "", playerSlot: 1, round: 1, type: "unit", itemName: "Spearman", itemId: "spearman", cost: 200 },
    ],
  };
}

describe("accounts", () => {
  it("registers, confirms and reads the new profile", async () => {
    const reg = await svc.call("POST", "/auth/email/register", { body: { email: "ann@example.com", displayName: "Ann", password: "correct-horse" } });
    expect(reg.status).toBe(200);
    // A development service answers the code itself.
    S.RegistrationResult.required().parse(reg.body);
    expect(Date.parse(reg.body.expiresAt)).toBeGreaterThan(Date.now());

    const wrong = await svc.call("POST", "/auth/email/confirm", { body: { verificationId: reg.body.verificationId, code: "not-it" } });
    expect(wrong.status).toBe(400);

    const auth = await svc.call("POST", "/auth/email/confirm", { body: { verificationId: reg.body.verificationId, code: reg.body.devCode } });
    expect(auth.status).toBe(200);
    S.AuthResult.parse(auth.body);
    expect(auth.body.user.displayName).toBe("Ann");

    const profile = await svc.call("GET", "/me/profile", { token: auth.body.token });
    S.PlayerProfile.parse(profile.body);
    expect(profile.body).toMatchObject({ id: auth.body.user.id, displayName: "Ann", onboarding: { tutorialRecommended: true } });
    expect(profile.body.progression.unlocks.quickplay1v1.unlocked).toBe(true);
    expect(profile.body.progression.unlocks.quickplayTeam.unlocked).toBe(false);
    expect(profile.body.progression.rankedEligible).toBe(false);

    // The code is spent, and the password works for e-mail login.
    const again = await svc.call("POST", "/auth/email/confirm", { body: { verificationId: reg.body.verificationId, code: reg.body.devCode } });
    expect(again.body.error).toMatch(/unknown email verification/);
    expect(await svc.login("ann@example.com", "correct-horse")).toBeTruthy();
    const badLogin = await svc.call("POST", "/auth/email/login", { body: { email: "ann@example.com", password: "wrong-password" } });
    expect(badLogin.status).toBe(401);
  });

  it("stores passwords hashed, never as given", () => {
    const row = svc.ctx.db.prepare("SELECT password_hash FROM users WHERE email = 'ann@example.com'").get() as { password_hash: string };
    expect(row.password_hash).toMatch(/^scrypt\$/);
    expect(row.password_hash).not.toContain("correct-horse");
  });

  it("names unknown, replaced and expired verifications", async () => {
    const first = await svc.call("POST", "/auth/email/register", { body: { email: "bo@example.com", displayName: "Bo", password: "password-1" } });
    const second = await svc.call("POST", "/auth/email/register", { body: { email: "bo@example.com", displayName: "Bo", password: "password-1" } });
    const replaced = await svc.call("POST", "/auth/email/confirm", { body: { verificationId: first.body.verificationId, code: first.body.devCode } });
    expect(replaced.body.error).toMatch(/unknown email verification/i);
    svc.ctx.clock.advance(16 * 60_000);
    try {
      const expired = await svc.call("POST", "/auth/email/confirm", { body: { verificationId: second.body.verificationId, code: second.body.devCode } });
      expect(expired.status).toBe(410);
      expect(expired.body.error).toMatch(/expired/i);
    } finally {
      svc.ctx.clock.advance(-16 * 60_000);
    }
  });

  it("signs in through the simulated Steam page", async () => {
    const start = await svc.call("POST", "/auth/steam/start", { body: {} });
    S.SteamSignInAttempt.parse(start.body);
    const pending = await svc.call("GET", `/auth/steam/poll/${start.body.attemptId}`);
    expect(pending.body.status).toBe("pending");
    const page = await (await fetch(start.body.authUrl)).text();
    expect(page).toContain("<form");
    const formToken = /name="formToken" value="([^"]+)"/.exec(page)![1]!;
    const approve = await fetch(start.body.authUrl, {
      method: "POST",
      headers: { "content-type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams({ persona: "Gale", secret: "gale-steam-secret", formToken }).toString(),
    });
    expect(approve.status).toBe(200);
    const done = await svc.call("GET", `/auth/steam/poll/${start.body.attemptId}`);
    expect(done.body.status).toBe("complete");
    S.AuthResult.parse(done.body);
    expect(done.body.user).toMatchObject({ displayName: "Gale", authProviders: ["steam"] });
    expect((await svc.call("GET", "/me/profile", { token: done.body.token })).status).toBe(200);
  });

  it("answers 401 without a valid session", async () => {
    expect((await svc.call("GET", "/me/profile")).status).toBe(401);
    const bad = await svc.call("GET", "/me/profile", { token: "not-a-token-at-all-xxxxxxxx" });
    expect(bad.status).toBe(401);
    expect(bad.body.error).toBeTruthy();
  });
});

describe("store", () => {
  it("buys with enough crowns and refuses without", async () => {
    const token = await svc.login("demo@korva.test");
    const before = (await svc.call("GET", "/me/profile", { token })).body;
    expect(before.progression.wallet.softCurrency).toBe(900);

    const buy = await svc.call("POST", "/store/factions/barbarians/buy", { token });
    expect(buy.status).toBe(200);
    const after = (await svc.call("GET", "/me/profile", { token })).body;
    expect(after.progression.wallet.softCurrency).toBe(400);
    expect(after.progression.accessibleFactionCount).toBe(before.progression.accessibleFactionCount + 1);
    const factions = (await svc.call("GET", "/factions", { token })).body as { id: string; access: { owned: boolean; purchasable: boolean } }[];
    expect(factions.find((f) => f.id === "barbarians")!.access).toMatchObject({ owned: true, purchasable: false });

    const poor = await svc.call("POST", "/store/factions/wood-elves/buy", { token });
    expect(poor.status).toBe(402);
    expect(poor.body.error).toMatch(/Not enough crowns/);
    expect((await svc.call("GET", "/me/profile", { token })).body.progression.wallet.softCurrency).toBe(400);

    const cash = await svc.call("POST", "/store/factions/wood-elves/cash", { token, body: {} });
    expect(cash.status).toBe(403);
    expect(cash.body.error).toMatch(/not enabled/);

    svc.ctx.options.cashPurchases = true;
    try {
      expect((await svc.call("POST", "/store/factions/wood-elves/cash", { token, body: {} })).status).toBe(200);
      const unlocked = (await svc.call("GET", "/me/profile", { token })).body;
      expect(unlocked.progression.wallet.softCurrency).toBe(400);
      expect(unlocked.progression.accessibleFactionCount).toBe(after.progression.accessibleFactionCount + 1);
    } finally {
      svc.ctx.options.cashPurchases = false;
    }

    expect((await svc.call("POST", "/store/factions/undead/buy", { token })).status).toBe(409);
    expect((await svc.call("POST", "/store/factions/no-such/buy", { token })).status).toBe(404);
  });
});

describe("lobby to completed match", () => {
  it("starts with one token per member, takes the report and pays out", async () => {
    const demo = await svc.login("demo@korva.test");
    const mira = await svc.login("mira@korva.test");
    const before = (await svc.call("GET", "/me/profile", { token: demo })).body;

    const created = await svc.call("POST", "/lobbies", { token: demo, body: { name: "Flow duel", size: 1, privacy: "public", mapId: "forest-basin" } });
    expect(created.status).toBe(200);
    const lobby = S.Lobby.parse(created.body);
    expect(lobby.status).toBe("forming");
    expect(lobby.members).toEqual([expect.objectContaining({ userId: "user-demo", isHost: true, team: 0, factionId: null })]);

    // The host cannot start an unfilled lobby, and nobody but the host can start.
    expect((await svc.call("POST", `/lobbies/${lobby.id}/start`, { token: demo, body: { hostAddress: "10.0.0.5:7777" } })).status).toBe(409);
    const joined = await svc.call("POST", `/lobbies/${lobby.id}/join`, { token: mira });
    expect(joined.body.members.map((m: { team: number }) => m.team)).toEqual([0, 1]);
    expect((await svc.call("POST", `/lobbies/${lobby.id}/start`, { token: mira, body: { hostAddress: "10.0.0.5:7777" } })).status).toBe(403);
    expect((await svc.call("POST", `/lobbies/${lobby.id}/join`, { token: await svc.login("sela@korva.test") })).status).toBe(409);

    expect((await svc.call("PATCH", `/lobbies/${lobby.id}/members/me`, { token: demo, body: { factionId: "dwarves" } })).status).toBe(200);
    expect((await svc.call("PATCH", `/lobbies/${lobby.id}/members/me`, { token: demo, body: { ready: true } })).status).toBe(200);
    expect((await svc.call("PATCH", `/lobbies/${lobby.id}/members/me`, { token: mira, body: { factionId: "night-elves" } })).status).toBe(403);
    await svc.call("PATCH", `/lobbies/${lobby.id}/members/me`, { token: mira, body: { factionId: "tidescale", ready: true } });

    const started = await svc.call("POST", `/lobbies/${lobby.id}/start`, { token: demo, body: { hostAddress: "10.0.0.5:7777" } });
    expect(started.status).toBe(200);
    const hostToken = S.LaunchToken.parse(started.body.launchTokens.find((t: { userId: string }) => t.userId === "user-demo"));
    expect(hostToken).toMatchObject({ role: "host", serverEndpoint: "10.0.0.5:7777", team: 0, factionId: "dwarves", matchFactions: "5,9" });

    const lobbies = (await svc.call("GET", "/lobbies", { token: mira })).body as { id: string; status: string }[];
    expect(lobbies.find((l) => l.id === lobby.id)!.status).toBe("launched");
    const miraLaunch = await svc.call("GET", `/lobbies/${lobby.id}/launch`, { token: mira });
    const clientToken = S.LaunchToken.parse(miraLaunch.body.launchToken);
    expect(clientToken).toMatchObject({ role: "client", serverEndpoint: "10.0.0.5:7777", team: 1, matchId: hostToken.matchId, factionId: "tidescale" });
    expect((await svc.call("GET", `/lobbies/${lobby.id}/launch`, { token: await svc.login("sela@korva.test") })).status).toBe(403);

    const running = await svc.call("GET", `/matches/${hostToken.matchId}`, { token: demo });
    S.MatchRecord.parse(running.body);
    expect(running.body).toMatchObject({ status: "running", kind: "lobby", report: null });

    // Reports need a launch token of this very match.
    const report = matchReport([{ userId: "user-demo" }, { userId: "user-mira" }], 0);
    expect((await svc.call("POST", `/matches/${hostToken.matchId}/report`, { body: report })).status).toBe(401);
    expect((await svc.call("POST", `/matches/${hostToken.matchId}/report`, { token: demo, body: report })).status).toBe(401);
    const otherMatch = await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "campaign", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 13 } });
    expect((await svc.call("POST", `/matches/${hostToken.matchId}/report`, { token: otherMatch.body.launchTokens[0].token, body: report })).status).toBe(403);

    const accepted = await svc.call("POST", `/matches/${hostToken.matchId}/report`, { token: hostToken.token, body: report });
    expect(accepted.status).toBe(200);
    expect((await svc.call("POST", `/matches/${hostToken.matchId}/report`, { token: hostToken.token, body: report })).status).toBe(409);

    const done = await svc.call("GET", `/matches/${hostToken.matchId}`, { token: mira });
    const record = S.MatchRecord.parse(done.body);
    expect(record).toMatchObject({ status: "completed", winnerTeam: 0, mapId: "forest-basin" });
    expect(record.participants.map((p) => [p.userId, p.team, p.factionId])).toEqual([
      ["user-demo", 0, "dwarves"],
      ["user-mira", 1, "tidescale"],
    ]);
    expect(record.report!.players[0]!.totals.kills).toBe(5);
    expect(record.report!.rounds).toHaveLength(4);
    const after = (await svc.call("GET", `/lobbies`, { token: demo })).body as { id: string; status: string }[];
    expect(after.find((l) => l.id === lobby.id)!.status).toBe("completed");

    // Demo's fifth match: 100 crowns for the win, 150 for "Seasoned Commander", 100 for "First Victory" already paid by the seed.
    const profile = (await svc.call("GET", "/me/profile", { token: demo })).body;
    const quest = profile.progression.quests.find((q: { id: string }) => q.id === "five-matches");
    expect(quest.progress.completed).toBe(true);
    expect(quest.progress.rewardedAt).not.toBe("");
    expect(profile.progression.wallet.softCurrency - before.progression.wallet.softCurrency).toBe(100 + 150);
  });
});

describe("ranked", () => {
  it("joins, accepts, locks a faction and launches; a match against the computer pays as practice and rates nobody", async () => {
    const demo = await svc.login("demo@korva.test");
    const joined = await svc.call("POST", "/ranked/queues/ranked_1v1_solo/join", { token: demo, body: {} });
    expect(joined.status).toBe(200);
    // With no wait configured, computer players fill the match at once.
    const found = S.RankedMatch.parse(joined.body);
    expect(found.status).toBe("accepting");
    expect(found.teamA.length + found.teamB.length).toBe(2);
    expect((await svc.call("POST", "/ranked/queues/ranked_1v1_solo/join", { token: demo, body: {} })).status).toBe(409);

    const session = S.RankedSession.parse((await svc.call("GET", "/ranked/session", { token: demo })).body);
    expect(session.match!.id).toBe(found.id);
    expect((await svc.call("POST", `/ranked/matches/${found.id}/faction`, { token: demo, body: { factionId: "dwarves" } })).status).toBe(409);
    expect((await svc.call("POST", `/ranked/matches/${found.id}/launch`, { token: demo })).status).toBe(409);

    const accepted = await svc.call("POST", `/ranked/matches/${found.id}/accept`, { token: demo });
    expect(accepted.body.status).toBe("faction_select");
    expect(accepted.body.acceptedUserIds).toContain("user-demo");
    expect((await svc.call("POST", `/ranked/matches/${found.id}/faction`, { token: demo, body: { factionId: "night-elves" } })).status).toBe(403);
    const locked = await svc.call("POST", `/ranked/matches/${found.id}/faction`, { token: demo, body: { factionId: "dwarves" } });
    expect(locked.body.status).toBe("launch_ready");
    expect(locked.body.matchId).toBeTruthy();

    const launch = await svc.call("POST", `/ranked/matches/${found.id}/launch`, { token: demo });
    const token = S.LaunchToken.parse(launch.body.launchTokens.find((t: { userId: string }) => t.userId === "user-demo"));
    expect(token).toMatchObject({ role: "host", serverEndpoint: "127.0.0.1:7777", factionId: "dwarves", matchId: locked.body.matchId });
    S.LaunchToken.parse((await svc.call("GET", `/ranked/matches/${found.id}/launch`, { token: demo })).body.launchToken);

    const rating = () => svc.call("GET", "/me/profile", { token: demo }).then((r) => r.body.ratings.find((q: { queueId: string }) => q.queueId === "ranked_1v1_solo"));
    const before = await rating();
    const match = (await svc.call("GET", `/matches/${token.matchId}`, { token: demo })).body;
    const report = matchReport(match.participants, token.team as 0 | 1);
    expect((await svc.call("POST", `/matches/${token.matchId}/report`, { token: token.token, body: report })).status).toBe(200);
    expect(await rating()).toEqual(before);
    const record = S.MatchRecord.parse((await svc.call("GET", `/matches/${token.matchId}`, { token: demo })).body);
    expect(record.rewards).toEqual({ crownsEarned: 60, questRewards: [], ratingChange: null });
    const empty = (await svc.call("GET", "/ranked/session", { token: demo })).body;
    expect(empty.match ?? null).toBeNull();
    expect(empty.ticket ?? null).toBeNull();
  });

  it("cancels a match whose accept deadline passed", async () => {
    const mira = await svc.login("mira@korva.test");
    const found = (await svc.call("POST", "/ranked/queues/ranked_3v3_solo/join", { token: mira, body: {} })).body;
    expect(found.teamA.length + found.teamB.length).toBe(6);
    svc.ctx.clock.advance(31_000);
    try {
      const session = (await svc.call("GET", "/ranked/session", { token: mira })).body;
      expect(session.match).toMatchObject({ id: found.id, status: "canceled" });
      expect(session.match.cancelReason).toMatch(/accept/);
      expect((await svc.call("POST", `/ranked/matches/${found.id}/accept`, { token: mira })).status).toBe(409);
    } finally {
      svc.ctx.clock.advance(-31_000);
    }
  });

  it("keeps a ticket while the fill wait runs and leaves it on request", async () => {
    svc.ctx.options.rankedFillMs = 60_000;
    try {
      const ysolde = await svc.login("ysolde@korva.test");
      const ticket = await svc.call("POST", "/ranked/queues/ranked_3v3_team/join", { token: ysolde, body: {} });
      S.RankedTicket.parse(ticket.body);
      expect(ticket.body).not.toHaveProperty("teamA");
      expect(ticket.body.averageElo).toBe(1348);
      const left = await svc.call("POST", "/ranked/queue/leave", { token: ysolde });
      expect(left.body.ticket ?? null).toBeNull();
    } finally {
      svc.ctx.options.rankedFillMs = 0;
    }
  });

  it("matches two queued players with each other before any computer fills in", async () => {
    svc.ctx.options.rankedFillMs = 60_000;
    try {
      const sela = await svc.login("sela@korva.test");
      const ysolde = await svc.login("ysolde@korva.test");
      const ticket = (await svc.call("POST", "/ranked/queues/ranked_1v1_solo/join", { token: sela, body: {} })).body;
      expect(ticket).not.toHaveProperty("teamA");
      const match = S.RankedMatch.parse((await svc.call("POST", "/ranked/queues/ranked_1v1_solo/join", { token: ysolde, body: {} })).body);
      expect([...match.teamA, ...match.teamB]).toEqual([
        expect.objectContaining({ userId: "user-sela", isBot: false }),
        expect.objectContaining({ userId: "user-ysolde", isBot: false }),
      ]);
      expect((await svc.call("POST", `/ranked/matches/${match.id}/accept`, { token: sela })).body.status).toBe("accepting");
      expect((await svc.call("POST", `/ranked/matches/${match.id}/accept`, { token: ysolde })).body.status).toBe("faction_select");
      await svc.call("POST", `/ranked/matches/${match.id}/faction`, { token: sela, body: { factionId: "night-elves" } });
      const ready = (await svc.call("POST", `/ranked/matches/${match.id}/faction`, { token: ysolde, body: { factionId: "wood-elves" } })).body;
      expect(ready.factionSelections).toEqual({ "user-sela": "night-elves", "user-ysolde": "wood-elves" });
      const roles = await Promise.all(
        [sela, ysolde].map(async (token) => (await svc.call("POST", `/ranked/matches/${match.id}/launch`, { token })).body.launchTokens[0]),
      );
      expect(roles.map((t) => [t.userId, t.role, t.team, t.matchFactions])).toEqual([
        ["user-sela", "host", 0, "3,8"],
        ["user-ysolde", "client", 1, "3,8"],
      ]);
      // Nobody outside the match may act on it.
      expect((await svc.call("POST", `/ranked/matches/${match.id}/launch`, { token: await svc.login("mira@korva.test") })).status).toBe(404);

      // Between two players the result moves both ratings.
      const rating = (token: string) => svc.call("GET", "/me/profile", { token }).then((r) => r.body.ratings.find((q: { queueId: string }) => q.queueId === "ranked_1v1_solo"));
      const before = await Promise.all([rating(sela), rating(ysolde)]);
      const participants = (await svc.call("GET", `/matches/${roles[0].matchId}`, { token: sela })).body.participants;
      expect((await svc.call("POST", `/matches/${roles[0].matchId}/report`, { token: roles[0].token, body: matchReport(participants, 0) })).status).toBe(200);
      const after = await Promise.all([rating(sela), rating(ysolde)]);
      expect(after[0].elo).toBeGreaterThan(before[0]?.elo ?? 1000);
      expect(after[0].lastDelta).toBe(after[0].elo - (before[0]?.elo ?? 1000));
      expect(after[1].elo).toBeLessThan(before[1].elo);
    } finally {
      svc.ctx.options.rankedFillMs = 0;
    }
  });

  it("answers ladders, adjusted on request", async () => {
    const demo = await svc.login("demo@korva.test");
    const plain = (await svc.call("GET", "/ranked/ladders/ranked_1v1_solo?limit=5", { token: demo })).body;
    expect(plain).toHaveLength(5);
    plain.forEach((e: unknown) => S.RankedLadderEntry.parse(e));
    expect(plain.map((e: { rank: number }) => e.rank)).toEqual([1, 2, 3, 4, 5]);
    // Ysolde (1402 at the start) stays first after the duel she lost above.
    expect(plain[0]).toMatchObject({ displayName: "Ysolde", ladderElo: expect.any(Number) });
    expect(plain[0].ladderElo).toBeGreaterThan(1350);
    const adjusted = (await svc.call("GET", "/ranked/ladders/ranked_3v3_team?limit=5&adjusted=1", { token: demo })).body;
    expect(adjusted[0]).toMatchObject({ displayName: "Ysolde", ladderElo: 1348 });
    expect((await svc.call("GET", "/ranked/ladders/ranked_9v9?limit=5", { token: demo })).status).toBe(404);
  });
});

describe("single-player", () => {
  it("launches, takes the run report and lists it in history and ladder", async () => {
    const demo = await svc.login("demo@korva.test");
    const created = await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "tutorial", playerFactionId: "high-elves", enemyFactionId: "undead", roundsToWin: 3 } });
    expect(created.status).toBe(200);
    const token = S.LaunchToken.parse(created.body.launchTokens[0]);
    expect(token.userId).toBe("user-demo");

    const sent = await svc.call("POST", `/single-player/matches/${token.matchId}/report`, { token: token.token, body: runReport(true) });
    expect(sent.status).toBe(200);
    const record = S.MatchRecord.parse((await svc.call("GET", `/matches/${token.matchId}`, { token: demo })).body);
    expect(record).toMatchObject({ status: "completed", kind: "singleplayer", singlePlayerMode: "tutorial", winnerTeam: 0 });

    const history = (await svc.call("GET", `/single-player/matches/history?mode=tutorial&userId=user-demo&limit=25`, { token: demo })).body;
    expect(history).toHaveLength(1);
    const summary = S.SinglePlayerRun.parse(history[0]);
    expect(summary).toMatchObject({ playerUserId: "user-demo", playerFactionId: "high-elves", enemyFactionId: "undead", won: true, furthestRound: 3, goldSpent: 450 });
    // The list carries summaries; the battle report comes with the request naming its match.
    expect(summary.rounds).toBeUndefined();
    const full = (await svc.call("GET", `/single-player/matches/history?mode=tutorial&userId=user-demo&matchId=${token.matchId}&limit=1`, { token: demo })).body;
    const run = S.SinglePlayerRun.parse(full[0]);
    // Seats become accounts: slot 0 is the player, the rest the computer.
    expect(run.purchases!.map((p) => [p.playerSlot, p.playerUserId])).toEqual([
      [0, "user-demo"],
      [0, "user-demo"],
      [1, "computer"],
    ]);
    expect(run.rounds![0]!.playerStats![0]!.byUnitType.map((u) => u.unitType)).toEqual(["Archer", "Knight"]);

    const ladder = (await svc.call("GET", "/single-player/ladders?mode=tutorial&limit=10", { token: demo })).body;
    const mine = ladder.find((e: { matchId: string }) => e.matchId === token.matchId);
    expect(S.SinglePlayerLadderEntry.parse(mine)).toMatchObject({ displayName: "Demo Commander", bestRound: 3, goldSpent: 450 });
    expect(ladder.map((e: { rank: number }) => e.rank)).toEqual(ladder.map((_: unknown, i: number) => i + 1));
    const byMatch = (await svc.call("GET", `/single-player/matches/history?mode=tutorial&matchId=${token.matchId}&limit=1`, { token: await svc.login("mira@korva.test") })).body;
    expect(byMatch.map((r: { id: string }) => r.id)).toEqual([run.id]);

    const profile = (await svc.call("GET", "/me/profile", { token: demo })).body;
    expect(profile.progression.quests.find((q: { id: string }) => q.id === "bootcamp").progress.completed).toBe(true);
    const onboarding = await svc.call("PATCH", "/me/onboarding", { token: demo, body: { tutorialCompleted: true } });
    expect(onboarding.body.onboarding.tutorialRecommended).toBe(false);
  });
});

describe("abandoned matches", () => {
  it("closes a match whose game never reported, and its lobby with it", async () => {
    const demo = await svc.login("demo@korva.test");
    const tovik = await svc.login("tovik@korva.test");
    const lobby = (await svc.call("POST", "/lobbies", { token: tovik, body: { name: "Vanishing", size: 1, privacy: "public", mapId: "forest-basin" } })).body;
    await svc.call("POST", `/lobbies/${lobby.id}/join`, { token: demo });
    const host = (await svc.call("POST", `/lobbies/${lobby.id}/start`, { token: tovik, body: { hostAddress: "127.0.0.1:7777" } })).body.launchTokens[0];
    const wallet = (await svc.call("GET", "/me/profile", { token: demo })).body.progression.wallet.softCurrency;
    svc.ctx.clock.advance(61 * 60_000);
    try {
      const record = (await svc.call("GET", `/matches/${host.matchId}`, { token: demo })).body;
      expect(record).toMatchObject({ status: "completed", winnerTeam: null, report: null });
      const lobbies = (await svc.call("GET", "/lobbies", { token: demo })).body as { id: string; status: string }[];
      expect(lobbies.find((l) => l.id === lobby.id)!.status).toBe("completed");
      expect((await svc.call("POST", `/matches/${host.matchId}/report`, { token: host.token, body: matchReport([], 0) })).status).toBe(409);
      expect((await svc.call("GET", "/me/profile", { token: demo })).body.progression.wallet.softCurrency).toBe(wallet);
    } finally {
      svc.ctx.clock.advance(-61 * 60_000);
    }
  });

  it("closes a ranked match whose host never reported, without a winner and without moving ratings", async () => {
    const demo = await svc.login("demo@korva.test");
    const found = (await svc.call("POST", "/ranked/queues/ranked_1v1_solo/join", { token: demo, body: {} })).body;
    await svc.call("POST", `/ranked/matches/${found.id}/accept`, { token: demo });
    await svc.call("POST", `/ranked/matches/${found.id}/faction`, { token: demo, body: { factionId: "dwarves" } });
    const launched = (await svc.call("POST", `/ranked/matches/${found.id}/launch`, { token: demo })).body.launchTokens;
    const host = launched.find((t: { userId: string }) => t.userId === "user-demo");
    expect(host.role).toBe("host");
    const rating = async () => (await svc.call("GET", "/me/profile", { token: demo })).body.ratings.find((q: { queueId: string }) => q.queueId === "ranked_1v1_solo");
    const before = await rating();
    svc.ctx.clock.advance(61 * 60_000);
    try {
      expect((await svc.call("GET", `/matches/${host.matchId}`, { token: demo })).body).toMatchObject({ status: "completed", winnerTeam: null, report: null });
      expect((await svc.call("GET", "/ranked/session", { token: demo })).body.match ?? null).toBeNull();
      expect(await rating()).toEqual(before);
      expect((await svc.call("POST", `/matches/${host.matchId}/report`, { token: host.token, body: matchReport([], host.team) })).status).toBe(409);
      // The queue is open again for the next search.
      expect((await svc.call("POST", "/ranked/queues/ranked_1v1_solo/join", { token: demo, body: {} })).status).toBe(200);
    } finally {
      svc.ctx.clock.advance(-61 * 60_000);
    }
  });
});
