import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { RANKED_QUEUE_IDS, SERVICE_ROUTES } from "@korva/contracts";
import { startTestService, type TestService } from "./harness.js";
import * as S from "@korva/contracts/schemas";

let svc: TestService;
let demo: string;
beforeAll(async () => {
  svc = await startTestService();
  demo = await svc.login("demo@korva.test");
});
afterAll(async () => {
  await svc?.stop();
});

describe("profile and factions", () => {
  it("answers the seeded demo profile", async () => {
    const profile = S.PlayerProfile.parse((await svc.call("GET", "/me/profile", { token: demo })).body);
    expect(profile.progression).toMatchObject({ accessibleFactionCount: 6, rankedRequiredFactionAccess: 6, rankedEligible: true });
    expect(profile.progression.unlocks.quickplayTeam.unlocked).toBe(true);
    expect(profile.ratings.map((r) => r.queueId)).toEqual(["ranked_1v1_solo"]);
    // The profile screen reads every rating's last change and tier, and every queue's unlock.
    profile.ratings.forEach((r) => S.QueueRating.required().parse(r));
    expect(Object.keys(profile.progression.unlocks.ranked).sort()).toEqual([...RANKED_QUEUE_IDS].sort());
  });

  it("lists the ten factions in game order, with access only for a signed-in player", async () => {
    const anonymous = (await svc.call("GET", "/factions")).body as unknown[];
    const mine = (await svc.call("GET", "/factions", { token: demo })).body as { id: string; index: number; access: Record<string, unknown> }[];
    expect(anonymous).toHaveLength(10);
    mine.forEach((f) => S.Faction.parse(f));
    expect(mine.map((f) => f.index)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    const byId = Object.fromEntries(mine.map((f) => [f.id, f.access]));
    expect(byId.undead).toMatchObject({ includedInBaseGame: true, accessible: true });
    expect(byId.tidescale).toMatchObject({ freeRotation: true, accessible: true, purchasable: true, softPrice: 1200 });
    expect(byId.dwarves).toMatchObject({ owned: true, accessible: true, purchasable: false });
    expect(byId["wood-elves"]).toMatchObject({ accessible: false, purchasable: true, softPrice: 800 });
  });

  it("dismisses the Bootcamp recommendation", async () => {
    const answer = await svc.call("PATCH", "/me/onboarding", { token: demo, body: { tutorialDismissed: true } });
    expect(S.PlayerProfile.parse(answer.body).onboarding.tutorialRecommended).toBe(false);
    await svc.call("PATCH", "/me/onboarding", { token: demo, body: { tutorialDismissed: false } });
  });
});

describe("friends", () => {
  it("lists seeded friendships from the player's side", async () => {
    const list = (await svc.call("GET", "/friends", { token: demo })).body as unknown[];
    const friendships = list.map((f) => S.Friendship.parse(f));
    expect(friendships.map((f) => [f.user.displayName, f.status, f.direction]).sort()).toEqual([
      ["Mira", "accepted", "outgoing"],
      ["Sela", "pending", "outgoing"],
      ["Tovik", "pending", "incoming"],
    ]);
    expect(friendships.find((f) => f.user.displayName === "Mira")!.user.status).toBe("in_lobby");
  });

  it("searches by name, never by e-mail, never listing the player or taking wildcards", async () => {
    const search = async (q: string) => ((await svc.call("GET", `/users/search?q=${encodeURIComponent(q)}`, { token: demo })).body as { displayName: string }[]).map((u) => u.displayName);
    expect(await search("mir")).toEqual(["Mira"]);
    // An address finds nobody, whether or not it has an account.
    expect(await search("YSOLDE@korva.test")).toEqual([]);
    expect(await search("Demo")).toEqual([]);
    expect(await search("%%")).toEqual([]);
    const one = await svc.call("GET", "/users/search?q=m", { token: demo });
    expect(one.status).toBe(400);
    S.UserSummary.parse((await svc.call("GET", "/users/search?q=Brann", { token: demo })).body[0]);
  });

  it("sends, accepts and deletes requests; only the invited side accepts", async () => {
    const ysolde = await svc.login("ysolde@korva.test");
    const sent = await svc.call("POST", "/friends", { token: demo, body: { addresseeId: "user-ysolde" } });
    expect(sent.status).toBe(200);
    expect((await svc.call("POST", "/friends", { token: demo, body: { addresseeId: "user-ysolde" } })).status).toBe(409);
    expect((await svc.call("POST", "/friends", { token: demo, body: { addresseeId: "user-demo" } })).status).toBe(400);
    expect((await svc.call("PATCH", `/friends/${sent.body.id}`, { token: demo, body: { status: "accepted" } })).status).toBe(403);
    const accepted = await svc.call("PATCH", `/friends/${sent.body.id}`, { token: ysolde, body: { status: "accepted" } });
    expect(accepted.body).toMatchObject({ status: "accepted", user: { id: "user-demo" } });
    expect((await svc.call("DELETE", `/friends/${sent.body.id}`, { token: await svc.login("sela@korva.test") })).status).toBe(404);
    expect((await svc.call("DELETE", `/friends/${sent.body.id}`, { token: demo })).status).toBe(200);
    const list = (await svc.call("GET", "/friends", { token: ysolde })).body as { user: { id: string } }[];
    expect(list.some((f) => f.user.id === "user-demo")).toBe(false);
  });
});

describe("chat", () => {
  it("offers the global thread, lobby threads to members and direct threads to the two players", async () => {
    const threads = ((await svc.call("GET", "/chat/threads", { token: demo })).body as unknown[]).map((t) => S.ChatThread.parse(t));
    expect(threads[0]).toMatchObject({ id: "global", type: "global", lastMessage: { senderDisplayName: "Ysolde" } });
    expect(threads.some((t) => t.type === "lobby")).toBe(false);

    const dm = S.ChatThread.parse((await svc.call("POST", "/chat/threads/dm", { token: demo, body: { userId: "user-tovik" } })).body);
    expect(dm).toMatchObject({ type: "dm", title: "Tovik" });
    expect(dm.memberIds!.sort()).toEqual(["user-demo", "user-tovik"]);
    const same = (await svc.call("POST", "/chat/threads/dm", { token: await svc.login("tovik@korva.test"), body: { userId: "user-demo" } })).body;
    expect(same).toMatchObject({ id: dm.id, title: "Demo Commander" });

    const posted = await svc.call("POST", `/chat/threads/${encodeURIComponent(dm.id)}/messages`, { token: demo, body: { body: "  gg, rematch?  " } });
    S.ChatMessage.parse(posted.body);
    const messages = (await svc.call("GET", `/chat/threads/${encodeURIComponent(dm.id)}/messages`, { token: demo })).body as { body: string }[];
    expect(messages.map((m) => m.body)).toEqual(["  gg, rematch?  "]);
    const outsider = await svc.login("sela@korva.test");
    expect((await svc.call("GET", `/chat/threads/${encodeURIComponent(dm.id)}/messages`, { token: outsider })).status).toBe(403);
    expect((await svc.call("POST", `/chat/threads/${encodeURIComponent(dm.id)}/messages`, { token: outsider, body: { body: "hi" } })).status).toBe(403);

    const global = (await svc.call("GET", "/chat/threads/global/messages", { token: demo })).body as { senderDisplayName: string }[];
    expect(global.map((m) => m.senderDisplayName)).toEqual(["Mira", "Tovik", "Ysolde"]);

    const lobby = (await svc.call("POST", "/lobbies", { token: demo, body: { name: "Chatty", size: 1, privacy: "private", mapId: "stone-crossing" } })).body;
    const withLobby = (await svc.call("GET", "/chat/threads", { token: demo })).body as { type: string; lobbyId: string; title: string }[];
    expect(withLobby.find((t) => t.type === "lobby")).toMatchObject({ lobbyId: lobby.id, title: "Chatty" });
    // A private lobby is hidden from others, its thread too.
    expect(((await svc.call("GET", "/lobbies", { token: outsider })).body as { id: string }[]).some((l) => l.id === lobby.id)).toBe(false);
    expect((await svc.call("GET", `/chat/threads/lobby-${lobby.id}/messages`, { token: outsider })).status).toBe(403);
  });
});

describe("lobbies", () => {
  it("lists open lobbies with members not yet placed as null", async () => {
    const lobbies = ((await svc.call("GET", "/lobbies", { token: demo })).body as unknown[]).map((l) => S.Lobby.parse(l));
    const scrims = lobbies.find((l) => l.id === "lobby-scrims")!;
    expect(scrims).toMatchObject({ size: 3, status: "forming", privacy: "public" });
    expect(scrims.members[0]).toMatchObject({ displayName: "Tovik", isHost: true });
  });

  it("gates team sizes behind the quick-play unlock", async () => {
    const reg = (await svc.call("POST", "/auth/email/register", { body: { email: "new@example.com", displayName: "Newbie", password: "password-1" } })).body;
    const { token } = (await svc.call("POST", "/auth/email/confirm", { body: { verificationId: reg.verificationId, code: reg.devCode } })).body;
    const team = await svc.call("POST", "/lobbies", { token, body: { name: "Too soon", size: 3, privacy: "public", mapId: "forest-basin" } });
    expect(team.status).toBe(403);
    expect(team.body.error).toMatch(/Play 3 matches/);
    expect((await svc.call("POST", "/lobbies", { token, body: { name: "Duel", size: 1, privacy: "public", mapId: "forest-basin" } })).status).toBe(200);
    expect((await svc.call("POST", "/ranked/queues/ranked_1v1_solo/join", { token, body: {} })).status).toBe(403);
  });
});

describe("single-player leaderboards", () => {
  it("start with the seeded runs, best first, each run readable by its match id", async () => {
    const ladder = (await svc.call("GET", "/single-player/ladders?mode=campaign&limit=10", { token: demo })).body as unknown[];
    const entries = ladder.map((e) => S.SinglePlayerLadderEntry.parse(e));
    expect(entries.map((e) => [e.rank, e.displayName, e.bestRound])).toEqual([
      [1, "Ysolde", 13],
      [2, "Mira", 9],
      [3, "Tovik", 6],
    ]);
    const runs = (await svc.call("GET", `/single-player/matches/history?mode=campaign&matchId=${entries[0]!.matchId}&limit=1`, { token: demo })).body;
    const run = S.SinglePlayerRun.parse(runs[0]);
    expect(run).toMatchObject({ won: true, furthestRound: 13, playerFactionId: "wood-elves" });
    expect(run.finalScore!.team0 + run.finalScore!.team1).toBe(13);
    expect(run.finalScore!.team0).toBeGreaterThan(run.finalScore!.team1);
    const spent = run.purchases!.filter((p) => p.playerSlot === 0).reduce((a, p) => a + Number(p.cost), 0);
    expect(run.goldSpent).toBe(spent);
    expect((await svc.call("GET", "/single-player/matches/history?mode=campaign", { token: demo })).body).toEqual([]);
  });
});

describe("bad input", () => {
  const cases: [string, string, unknown | string][] = [
    ["POST", "/auth/email/register", { email: "not-an-address", displayName: "Al", password: "password-1" }],
    ["POST", "/auth/email/register", { email: "al@example.com", displayName: "A", password: "password-1" }],
    ["POST", "/auth/email/register", { email: "al@example.com", displayName: "Al", password: "short" }],
    ["POST", "/auth/email/register", "{not json"],
    ["POST", "/auth/email/login", '{"__proto__":{"admin":true},"email":"demo@korva.test","password":"korva-demo"}'],
    ["POST", "/auth/email/confirm", { verificationId: 12, code: "1" }],
    ["POST", "/auth/email/login", {}],
    ["PATCH", "/me/onboarding", {}],
    ["PATCH", "/me/onboarding", { tutorialDismissed: "yes" }],
    ["POST", "/friends", { addressee: "user-mira" }],
    ["PATCH", "/friends/friend-tovik-demo", { status: "rejected" }],
    ["POST", "/chat/threads/dm", {}],
    ["POST", "/chat/threads/global/messages", { body: "   " }],
    ["POST", "/chat/threads/global/messages", { body: "x".repeat(2001) }],
    ["POST", "/lobbies", { name: "x", size: 4, privacy: "public", mapId: "forest-basin" }],
    ["POST", "/lobbies", { name: "x", size: 1, privacy: "secret", mapId: "forest-basin" }],
    ["POST", "/lobbies", { name: "x", size: 1, privacy: "public", mapId: "moon" }],
    ["POST", "/lobbies", { name: "", size: 1, privacy: "public", mapId: "forest-basin" }],
    ["PATCH", "/lobbies/lobby-duel/members/me", { ready: "true" }],
    ["POST", "/lobbies/lobby-duel/start", {}],
    ["POST", "/ranked/queues/ranked_1v1_solo/join", { party: ["x"] }],
    ["POST", "/single-player/matches", { mode: "skirmish", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 3 }],
    ["POST", "/single-player/matches", { mode: "campaign", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 0 }],
    ["POST", "/store/factions/barbarians/buy", { pay: 1 }],
    ["GET", "/single-player/matches/history?limit=zero", undefined],
    ["GET", "/ranked/ladders/ranked_1v1_solo?limit=-1", undefined],
  ];

  it.each(cases)("%s %s with a bad body answers 400 and changes nothing", async (method, url, body) => {
    const count = () =>
      svc.ctx.db
        .prepare(
          `SELECT (SELECT COUNT(*) FROM users) + (SELECT COUNT(*) FROM lobbies) + (SELECT COUNT(*) FROM friendships) + (SELECT COUNT(*) FROM chat_messages)
             + (SELECT COUNT(*) FROM matches) + (SELECT COUNT(*) FROM email_verifications) + (SELECT COUNT(*) FROM owned_factions)
             + (SELECT COUNT(*) FROM ranked_tickets) + (SELECT SUM(ready) FROM lobby_members) + (SELECT SUM(tutorial_dismissed) FROM users) AS n`,
        )
        .get() as { n: number };
    const before = count();
    const answer = await svc.call(method, url, typeof body === "string" ? { token: demo, raw: body } : { token: demo, body });
    expect(answer.status).toBe(400);
    expect(typeof answer.body.error).toBe("string");
    expect(answer.body.error.length).toBeGreaterThan(0);
    expect(count()).toEqual(before);
  });

  it("rejects malformed game reports without completing the match", async () => {
    const created = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "campaign", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 13 } })).body;
    const token = created.launchTokens[0];
    for (const body of [{}, { won: "yes" }, { won: true, furthestRound: 0, goldSpent: 0, finalGold: 0, durationSeconds: 1, finalScore: { team0: 1, team1: 0 }, rounds: [], purchases: [] }]) {
      const answer = await svc.call("POST", `/single-player/matches/${token.matchId}/report`, { token: token.token, body });
      expect(answer.status).toBe(400);
    }
    expect((await svc.call("POST", `/matches/${token.matchId}/report`, { token: token.token, body: {} })).status).toBe(409);
    expect((await svc.call("GET", `/matches/${token.matchId}`, { token: demo })).body.status).toBe("running");
  });
});

describe("transport", () => {
  it.each([
    ["korva://app", true],
    ["http://127.0.0.1:5173", true],
    ["http://localhost:4173", true],
    ["https://evil.example", false],
    ["http://127.0.0.1.evil.example", false],
  ])("CORS for origin %s: %s", async (origin, allowed) => {
    const answer = await fetch(`${svc.apiUrl}/factions`, { method: "OPTIONS", headers: { origin, "access-control-request-method": "PATCH", "access-control-request-headers": "authorization,content-type" } });
    expect(answer.headers.get("access-control-allow-origin") === origin).toBe(allowed);
  });

  it("accepts content-type JSON with no body, as the interface sends it", async () => {
    const leave = await svc.call("POST", "/ranked/queue/leave", { token: demo });
    expect(leave.status).toBe(200);
  });

  it("serves every operation of the shared endpoint table the interface is built from", async () => {
    const unserved: string[] = [];
    for (const [op, { method, path }] of Object.entries(SERVICE_ROUTES)) {
      // Anonymous and with made-up ids: any answer but the unknown-endpoint one shows the route exists.
      const answer = await svc.call(method, path.replace(/:\w+/g, "no-such-id"));
      if (answer.status === 404 && /^No such endpoint/.test(answer.body.error)) unserved.push(`${op}: ${method} ${path}`);
    }
    expect(unserved).toEqual([]);
  });

  it("answers unknown paths with an error object", async () => {
    const answer = await svc.call("GET", "/no/such/thing", { token: demo });
    expect(answer.status).toBe(404);
    expect(answer.body.error).toMatch(/No such endpoint/);
  });
});
