// Flood limits: chat posts, friend requests, launch-token fetches and the sweep of unreported matches.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestService, type TestService } from "./harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.stop();
});

const tally = (statuses: number[]) => statuses.reduce<Record<number, number>>((t, s) => ((t[s] = (t[s] ?? 0) + 1), t), {});

describe("floods", () => {
  it("limits a player's chat posts, whatever the thread", async () => {
    const sela = await svc.login("sela@korva.test");
    const answers = await Promise.all(
      Array.from({ length: 50 }, (_, i) => svc.callFrom(`127.0.3.${(i % 5) + 1}`, "POST", "/chat/threads/global/messages", { token: sela, body: { body: `spam ${i}` } })),
    );
    expect(tally(answers.map((a) => a.status))).toEqual({ 200: 20, 429: 30 });
    expect(answers.find((a) => a.status === 429)!.body.error).toMatch(/^You are sending messages too fast\. Try again in \d+ seconds\.$/);
    // Another player still talks, and the sender again once the minute is over.
    expect((await svc.call("POST", "/chat/threads/global/messages", { token: await svc.login("tovik@korva.test"), body: { body: "hello" } })).status).toBe(200);
    svc.ctx.clock.advance(61_000);
    expect((await svc.call("POST", "/chat/threads/global/messages", { token: sela, body: { body: "back" } })).status).toBe(200);
  });

  it("limits friend requests, also when re-sent after each decline", async () => {
    const [demo, mira] = await Promise.all([svc.login("demo@korva.test"), svc.login("mira@korva.test")]);
    const friendships = (await svc.call("GET", "/friends", { token: demo })).body as { id: string; user: { id: string } }[];
    for (const f of friendships.filter((f) => f.user.id === "user-mira")) await svc.call("DELETE", `/friends/${f.id}`, { token: demo });
    const statuses: number[] = [];
    for (let i = 0; i < 5; i++) {
      const sent = await svc.call("POST", "/friends", { token: demo, body: { addresseeId: "user-mira" } });
      statuses.push(sent.status);
      if (sent.status === 200) await svc.call("DELETE", `/friends/${sent.body.id}`, { token: mira });
      else expect(sent.body.error).toMatch(/^Too many friend requests\. Try again in \d+ minutes\.$/);
    }
    expect(statuses).toEqual([200, 200, 200, 429, 429]);

    // Requests to many players at once: a player's hourly allowance, then refusals.
    const others = Array.from({ length: 40 }, (_, i) => `flood-friend-${i}`);
    const insert = svc.ctx.db.prepare("INSERT INTO users (id, display_name, created_at) VALUES (?, ?, ?)");
    for (const id of others) insert.run(id, id, svc.ctx.clock.iso());
    const ysolde = await svc.login("ysolde@korva.test");
    const answers = await Promise.all(others.map((addresseeId) => svc.call("POST", "/friends", { token: ysolde, body: { addresseeId } })));
    expect(tally(answers.map((a) => a.status))).toEqual({ 200: 20, 429: 20 });
  });

  it("hands a player one launch token per match, honoured only while the match runs", async () => {
    const demo = await svc.login("demo@korva.test");
    const created = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "tutorial", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 3 } })).body;
    const first = created.launchTokens[0];
    const lobbyUser = await svc.login("brann@korva.test");
    const lobby = (await svc.call("POST", "/lobbies", { token: lobbyUser, body: { name: "Token flood", size: 1, privacy: "public", mapId: "forest-basin" } })).body;
    const tovik = await svc.login("tovik@korva.test");
    await svc.call("POST", `/lobbies/${lobby.id}/join`, { token: tovik });
    const host = (await svc.call("POST", `/lobbies/${lobby.id}/start`, { token: lobbyUser, body: { hostAddress: "127.0.0.1:7777" } })).body.launchTokens[0];
    const fetched = await Promise.all(Array.from({ length: 40 }, () => svc.call("GET", `/lobbies/${lobby.id}/launch`, { token: lobbyUser })));
    expect(new Set(fetched.map((f) => f.body.launchToken.token))).toEqual(new Set([host.token]));
    const rows = svc.ctx.db.prepare("SELECT COUNT(*) AS n FROM launch_tokens WHERE match_id = ?").get(host.matchId) as { n: number };
    expect(rows.n).toBe(1);

    expect((await svc.call("GET", `/matches/${first.matchId}`, { token: first.token })).status).toBe(200);
    svc.ctx.clock.advance(svc.ctx.options.matchTimeoutMs + 1000);
    await svc.call("GET", "/factions");
    for (const token of [first, host]) expect((await svc.call("GET", `/matches/${token.matchId}`, { token: token.token })).status).toBe(401);
    expect((await svc.call("GET", `/lobbies/${lobby.id}/launch`, { token: lobbyUser })).status).toBe(409);
  });

  it("closes a large backlog of unreported matches a few at a time, not in one request", async () => {
    const { db, clock } = svc.ctx;
    const old = clock.iso(-svc.ctx.options.matchTimeoutMs - 60_000);
    db.transaction(() => {
      const match = db.prepare("INSERT INTO matches (id, kind, status, map_id, created_at) VALUES (?, 'lobby', 'running', 'forest-basin', ?)");
      for (let i = 0; i < 20_000; i++) match.run(`stale-${String(i).padStart(5, "0")}`, old);
    })();
    const running = () => (db.prepare("SELECT COUNT(*) AS n FROM matches WHERE status = 'running' AND id LIKE 'stale-%'").get() as { n: number }).n;
    await svc.call("GET", "/factions");
    const closedByOne = 20_000 - running();
    expect(closedByOne).toBeGreaterThan(0);
    expect(closedByOne).toBeLessThanOrEqual(100);
    await Promise.all(Array.from({ length: 20 }, () => svc.call("GET", "/factions")));
    expect(20_000 - running()).toBeGreaterThan(closedByOne);
  });
});
