// Abuse limits under real concurrency: bursts sent at once (Promise.all) from several loopback addresses,
// the service telling callers apart by the connection's address.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DEMO_PASSWORD, startTestService, type TestService } from "./harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.stop();
});

const signIn = (from: string, email: string, password: string) => svc.callFrom(from, "POST", "/auth/email/login", { body: { email, password } });
const tally = (statuses: number[]) => statuses.reduce<Record<number, number>>((t, s) => ((t[s] = (t[s] ?? 0) + 1), t), {});

describe("sign-in limit", () => {
  it("checks at most ten passwords of a 300-request burst from one address", async () => {
    const answers = await Promise.all(Array.from({ length: 300 }, (_, i) => signIn("127.0.0.2", "brann@korva.test", `wrong-${i}`)));
    const counts = tally(answers.map((a) => a.status));
    expect(counts).toEqual({ 401: 10, 429: 290 });
    const locked = await signIn("127.0.0.2", "brann@korva.test", DEMO_PASSWORD);
    expect(locked.status).toBe(429);
    expect(locked.body.error).toMatch(/^Too many failed sign-in attempts\. Try again in \d+ minutes\.$/);
  });

  it("does not let the right password through at the end of a burst of guesses", async () => {
    const guesses = Array.from({ length: 59 }, (_, i) => `wrong-${i}`);
    const answers = await Promise.all([...guesses, DEMO_PASSWORD].map((password) => signIn("127.0.0.3", "tovik@korva.test", password)));
    expect(answers.filter((a) => a.status === 200)).toEqual([]);
  });

  it("limits an account over many addresses, not per address", async () => {
    const addresses = Array.from({ length: 30 }, (_, i) => `127.0.1.${i + 1}`);
    const answers = await Promise.all(addresses.flatMap((from) => Array.from({ length: 10 }, (_, i) => signIn(from, "mira@korva.test", `wrong-${from}-${i}`))));
    expect(tally(answers.map((a) => a.status))[401]).toBe(10);
    expect((await signIn("127.0.2.1", "mira@korva.test", DEMO_PASSWORD)).status).toBe(429);
    // Other accounts from those addresses are not held back by it.
    expect((await signIn("127.0.1.1", "sela@korva.test", DEMO_PASSWORD)).status).toBe(200);
  });

  it("lets a player in after a few typos, and a right password leaves the count as it was", async () => {
    for (const password of ["korva-dem", "Korva-demo", "korva-demo "]) expect((await signIn("127.0.0.4", "ysolde@korva.test", password)).status).toBe(401);
    for (let i = 0; i < 20; i++) expect((await signIn("127.0.0.4", "ysolde@korva.test", DEMO_PASSWORD)).status).toBe(200);
    const rest = await Promise.all(Array.from({ length: 8 }, (_, i) => signIn("127.0.0.4", "ysolde@korva.test", `typo-${i}`)));
    expect(tally(rest.map((a) => a.status))).toEqual({ 401: 7, 429: 1 });
  });

  it("takes the caller's address from the connection, not from a forwarding header", async () => {
    const answers = await Promise.all(
      Array.from({ length: 60 }, (_, i) =>
        svc.call("POST", "/auth/email/login", { body: { email: `nobody-${i}@example.com`, password: "x" }, headers: { "x-forwarded-for": `10.0.0.${i}` } }),
      ),
    );
    expect(tally(answers.map((a) => a.status))).toEqual({ 401: 50, 429: 10 });
  });
});

describe("sign-in window", () => {
  it("slides: ten failures just before a window's end still hold at its start", async () => {
    const guess = (i: number) => signIn("127.0.4.1", "demo-slide@example.com", `wrong-${i}`);
    svc.ctx.clock.advance(14 * 60_000);
    expect(tally((await Promise.all(Array.from({ length: 10 }, (_, i) => guess(i)))).map((a) => a.status))).toEqual({ 401: 10 });
    // Two seconds later a fixed window would have begun again; the failures still count for their full 15 minutes.
    svc.ctx.clock.advance(2_000);
    expect((await guess(10)).status).toBe(429);
    svc.ctx.clock.advance(15 * 60_000);
    expect((await guess(11)).status).toBe(401);
  });
});

describe("registration", () => {
  const register = (from: string, i: number) =>
    svc.callFrom(from, "POST", "/auth/email/register", { body: { email: `burst-${from}-${i}@example.com`, displayName: "Burst", password: "password-1" } });

  it("lets one address start five accounts an hour, also in a burst", async () => {
    const answers = await Promise.all(Array.from({ length: 40 }, (_, i) => register("127.0.5.1", i)));
    expect(tally(answers.map((a) => a.status))).toEqual({ 200: 5, 429: 35 });
    expect(answers.find((a) => a.status === 429)!.body.error).toMatch(/^Too many new accounts from here\. Try again in \d+ minutes\.$/);
  });

  it("caps all addresses together, so many addresses cannot flood it either", async () => {
    svc.ctx.clock.advance(61_000);
    const addresses = Array.from({ length: 20 }, (_, i) => `127.0.6.${i + 1}`);
    const answers = await Promise.all(addresses.flatMap((from) => Array.from({ length: 5 }, (_, i) => register(from, i))));
    expect(tally(answers.map((a) => a.status))).toEqual({ 200: 60, 429: 40 });
  });

  it("answers alike whether or not the address has an account", async () => {
    svc.ctx.clock.advance(61 * 60_000);
    const fields = (email: string) => ({ email, displayName: "Same", password: "password-1" });
    const taken = await svc.callFrom("127.0.7.1", "POST", "/auth/email/register", { body: fields("mira@korva.test") });
    const free = await svc.callFrom("127.0.7.1", "POST", "/auth/email/register", { body: fields("free-address@example.com") });
    expect([taken.status, Object.keys(taken.body).sort()]).toEqual([free.status, Object.keys(free.body).sort()]);
    // Only the mailbox's code shows the address is taken; it makes no second account.
    const confirm = await svc.call("POST", "/auth/email/confirm", { body: { verificationId: taken.body.verificationId, code: taken.body.devCode } });
    expect(confirm.status).toBe(409);
  });
});

describe("request bodies", () => {
  const post = (path: string, raw: string, token?: string) => svc.call("POST", path, { raw, token });

  it("refuses a body over a route's limit before reading it, on every route but reports", async () => {
    const big = JSON.stringify({ email: "x@example.com", password: "p".repeat(4 * 1024 * 1024) });
    const answers = await Promise.all(Array.from({ length: 8 }, () => post("/auth/email/login", big)));
    expect(answers.map((a) => a.status)).toEqual(Array(8).fill(413));
    expect(answers[0]!.body.error).toMatch(/too large/i);
    // The service still answers everyone else.
    expect((await svc.call("GET", "/lobbies", { token: await svc.login("sela@korva.test") })).status).toBe(200);
  });

  it("refuses deep nesting without parsing it, also within a report's larger limit", async () => {
    const demo = await svc.login("demo@korva.test");
    const run = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "tutorial", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 3 } })).body.launchTokens[0];
    const cases = [
      ["/auth/email/login", "[".repeat(12 * 1024), undefined],
      [`/single-player/matches/${run.matchId}/report`, "[".repeat(1000 * 1000), run.token],
    ] as const;
    for (const [path, deep, token] of cases) {
      const answer = await post(path, deep, token);
      expect([path, answer.status, answer.body.error]).toEqual([path, 400, "Request body nests deeper than 16 levels"]);
    }
    // Brackets inside strings are text, not nesting.
    const login = await post("/auth/email/login", JSON.stringify({ email: "nobody@example.com", password: "[".repeat(100) }));
    expect(login.status).toBe(401);
  });

  it("takes the largest report the bounds allow", async () => {
    const demo = await svc.login("demo@korva.test");
    const run = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "campaign", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 13 } })).body.launchTokens[0];
    const name = "n".repeat(64);
    const unitTypes = Array.from({ length: 16 }, () => ({ unitType: name, unitsSpawned: 1e9, kills: 1e9, deaths: 1e9, damageDealt: 1e9, damageTaken: 1e9 }));
    const stats = Array.from({ length: 6 }, (_, slot) => ({ playerUserId: name, playerSlot: slot, unitsSpawned: 1, kills: 1, deaths: 1, damageDealt: 1, damageTaken: 1, byUnitType: unitTypes }));
    const rounds = Array.from({ length: 25 }, (_, i) => {
      const n = i + 1;
      const score = { team0: Math.ceil(n / 2), team1: Math.floor(n / 2) };
      return { round: n, winnerTeam: n % 2 === 1 ? 0 : 1, winReason: name, durationSeconds: 100, scoreAfterRound: score, playerStats: stats };
    });
    const purchases = Array.from({ length: 1000 }, (_, i) => ({ playerUserId: name, playerSlot: 0, round: (i % 25) + 1, type: "unit", itemName: name, itemId: name, cost: 999 }));
    const report = { won: true, furthestRound: 25, goldSpent: 999_000, finalGold: 0, durationSeconds: 2500, finalScore: { team0: 13, team1: 12 }, rounds, purchases };
    const body = JSON.stringify(report);
    expect(body.length).toBeGreaterThan(512 * 1024);
    expect((await post(`/single-player/matches/${run.matchId}/report`, body, run.token)).status).toBe(200);
  });
});

describe("match records", () => {
  it("are read at a bounded pace, also in a burst", async () => {
    const demo = await svc.login("demo@korva.test");
    const matchId = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "tutorial", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 3 } })).body.matchId;
    svc.ctx.clock.advance(11_000);
    const answers = await Promise.all(Array.from({ length: 40 }, () => svc.call("GET", `/matches/${matchId}`, { token: demo })));
    expect(tally(answers.map((a) => a.status))).toEqual({ 200: 10, 429: 30 });
    svc.ctx.clock.advance(10_000);
    expect((await svc.call("GET", `/matches/${matchId}`, { token: demo })).status).toBe(200);
  });
});
