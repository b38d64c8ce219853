// Abuse cases: who may report results, how often secrets may be guessed, how long sessions live,
// what a flood of lobbies costs and which malformed inputs are refused.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestService, type TestService } from "./harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.stop();
});

const totals = { kills: 5, deaths: 3, damageDealt: 1200.5, damageTaken: 800, unitsSpawned: 14, purchases: 9, goldSpent: 2100, finalGold: 150 };
const round = (n: number, winnerTeam: 0 | 1, score: [number, number]) => ({
  round: n,
  winnerTeam,
  winReason: "army_destroyed",
  durationSeconds: 90,
  scoreAfterRound: { team0: score[0], team1: score[1] },
});
function matchReport(userIds: string[], winnerTeam: 0 | 1) {
  return {
    players: userIds.map((userId) => ({ userId, totals })),
    finalScore: winnerTeam === 0 ? { team0: 3, team1: 1 } : { team0: 1, team1: 3 },
    winnerTeam,
    durationSeconds: 400,
    rounds: [round(1, winnerTeam, [1, 0]), round(2, winnerTeam, [2, 0])],
  };
}
function runReport(overrides: Record<string, unknown> = {}) {
  return {
    won: true,
    furthestRound: 4,
    goldSpent: 450,
    finalGold: 80,
    durationSeconds: 401.2,
    finalScore: { team0: 3, team1: 1 },
    rounds: [round(1, 0, [1, 0]), round(2, 1, [1, 1]), round(3, 0, [2, 1]), round(4, 0, [3, 1])],
    purchases: [{ playerUserId: "", playerSlot: 0, round: 1, type: "unit", itemName: "Archer", itemId: "archer", cost: 300 }],
    ...overrides,
  };
}

/** A started 1v1 lobby of demo (host) and mira: the host's and the client's launch tokens. */
async function startedDuel() {
  const demo = await svc.login("demo@korva.test");
  const mira = await svc.login("mira@korva.test");
  const lobby = (await svc.call("POST", "/lobbies", { token: demo, body: { name: "Report duel", size: 1, privacy: "public", mapId: "forest-basin" } })).body;
  await svc.call("POST", `/lobbies/${lobby.id}/join`, { token: mira });
  const host = (await svc.call("POST", `/lobbies/${lobby.id}/start`, { token: demo, body: { hostAddress: "127.0.0.1:7777" } })).body.launchTokens[0];
  const client = (await svc.call("GET", `/lobbies/${lobby.id}/launch`, { token: mira })).body.launchToken;
  return { demo, mira, host, client };
}

describe("match reports", () => {
  it("takes a multiplayer result only from the host's token", async () => {
    const { mira, host, client } = await startedDuel();
    expect(host.role).toBe("host");
    expect(client.role).toBe("client");
    const wallet = async () => (await svc.call("GET", "/me/profile", { token: mira })).body.progression.wallet.softCurrency;
    const before = await wallet();

    const forged = await svc.call("POST", `/matches/${host.matchId}/report`, { token: client.token, body: matchReport(["user-demo", "user-mira"], 1) });
    expect(forged.status).toBe(403);
    expect(forged.body.error).toMatch(/server/);
    expect((await svc.call("GET", `/matches/${host.matchId}`, { token: mira })).body.status).toBe("running");
    expect(await wallet()).toBe(before);

    const real = await svc.call("POST", `/matches/${host.matchId}/report`, { token: host.token, body: matchReport(["user-demo", "user-mira"], 0) });
    expect(real.status).toBe(200);
    expect((await svc.call("GET", `/matches/${host.matchId}`, { token: mira })).body.winnerTeam).toBe(0);
  });

  it("names a human host for a ranked match and refuses the other player's report", async () => {
    svc.ctx.options.rankedFillMs = 60_000;
    try {
      const sela = await svc.login("sela@korva.test");
      const ysolde = await svc.login("ysolde@korva.test");
      await svc.call("POST", "/ranked/queues/ranked_1v1_solo/join", { token: sela, body: {} });
      const match = (await svc.call("POST", "/ranked/queues/ranked_1v1_solo/join", { token: ysolde, body: {} })).body;
      for (const token of [sela, ysolde]) await svc.call("POST", `/ranked/matches/${match.id}/accept`, { token });
      await svc.call("POST", `/ranked/matches/${match.id}/faction`, { token: sela, body: { factionId: "night-elves" } });
      await svc.call("POST", `/ranked/matches/${match.id}/faction`, { token: ysolde, body: { factionId: "wood-elves" } });
      const [selaToken, ysoldeToken] = await Promise.all(
        [sela, ysolde].map(async (token) => (await svc.call("POST", `/ranked/matches/${match.id}/launch`, { token })).body.launchTokens[0]),
      );
      expect([selaToken.role, ysoldeToken.role]).toEqual(["host", "client"]);
      const rating = async () =>
        (await svc.call("GET", "/me/profile", { token: ysolde })).body.ratings.find((r: { queueId: string }) => r.queueId === "ranked_1v1_solo").elo;
      const before = await rating();
      const forged = await svc.call("POST", `/matches/${ysoldeToken.matchId}/report`, { token: ysoldeToken.token, body: matchReport(["user-sela", "user-ysolde"], ysoldeToken.team) });
      expect(forged.status).toBe(403);
      expect(await rating()).toBe(before);
      expect((await svc.call("POST", `/matches/${selaToken.matchId}/report`, { token: selaToken.token, body: matchReport(["user-sela", "user-ysolde"], 0) })).status).toBe(200);
      expect(await rating()).toBeLessThan(before);
    } finally {
      svc.ctx.options.rankedFillMs = 0;
    }
  });

  it("takes a single-player run only when it fits the run that was asked for", async () => {
    const demo = await svc.login("demo@korva.test");
    const cases: [string, Record<string, unknown>][] = [
      ["more wins than the target", { finalScore: { team0: 4, team1: 1 } }],
      ["more rounds than the run allows", { rounds: [1, 2, 3, 4, 5, 6].map((n) => round(n, (n % 2) as 0 | 1, [Math.ceil(n / 2), Math.floor(n / 2)])) }],
      ["a round won too often", { rounds: [1, 2, 3, 4].map((n) => round(n, 0, [Math.min(n, 3), 0])) }],
      ["a round past the last one", { rounds: [round(9, 0, [1, 0])] }],
      ["a furthest round past the last one", { furthestRound: 6 }],
      ["negative gold", { goldSpent: -10 }],
      ["huge duration", { durationSeconds: 1e308 }],
      ["a negative kill count", { rounds: [{ ...round(1, 0, [1, 0]), playerStats: [{ playerUserId: "", playerSlot: 0, unitsSpawned: 1, kills: -3, deaths: 0, damageDealt: 0, damageTaken: 0, byUnitType: [] }] }] }],
      ["a negative cost", { purchases: [{ playerUserId: "", playerSlot: 0, round: 1, type: "unit", itemName: "Archer", itemId: "archer", cost: "-5" }] }],
    ];
    for (const [what, change] of cases) {
      const token = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "tutorial", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 3 } })).body.launchTokens[0];
      const answer = await svc.call("POST", `/single-player/matches/${token.matchId}/report`, { token: token.token, body: runReport(change) });
      expect([what, answer.status]).toEqual([what, 400]);
      expect(answer.body.error).toMatch(/^Invalid run report/);
      expect((await svc.call("GET", `/matches/${token.matchId}`, { token: demo })).body.status).toBe("running");
    }
    const token = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "tutorial", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 3 } })).body.launchTokens[0];
    expect((await svc.call("POST", `/single-player/matches/${token.matchId}/report`, { token: token.token, body: runReport() })).status).toBe(200);
  });

  it("refuses negative and absurd figures in a match report", async () => {
    const { host } = await startedDuel();
    for (const change of [{ durationSeconds: -1 }, { durationSeconds: 1e308 }, { players: [{ userId: "user-demo", totals: { ...totals, kills: -4 } }] }]) {
      const answer = await svc.call("POST", `/matches/${host.matchId}/report`, { token: host.token, body: { ...matchReport(["user-demo", "user-mira"], 0), ...change } });
      expect(answer.status).toBe(400);
      expect(answer.body.error).toMatch(/^Invalid match report/);
    }
  });
});

describe("guessing limits", () => {
  it("voids a verification after five wrong codes, even for the right code", async () => {
    const reg = (await svc.call("POST", "/auth/email/register", { body: { email: "guess@example.com", displayName: "Guesser", password: "password-1" } })).body;
    const wrong = reg.devCode === "000000" ? "000001" : "000000";
    const statuses: number[] = [];
    for (let i = 0; i < 5; i++) statuses.push((await svc.call("POST", "/auth/email/confirm", { body: { verificationId: reg.verificationId, code: wrong } })).status);
    expect(statuses).toEqual([400, 400, 400, 400, 429]);
    const right = await svc.call("POST", "/auth/email/confirm", { body: { verificationId: reg.verificationId, code: reg.devCode } });
    expect(right.status).toBe(429);
    expect(right.body.error).toMatch(/void/);
    // A new registration starts afresh.
    const again = (await svc.call("POST", "/auth/email/register", { body: { email: "guess@example.com", displayName: "Guesser", password: "password-1" } })).body;
    expect((await svc.call("POST", "/auth/email/confirm", { body: { verificationId: again.verificationId, code: again.devCode } })).status).toBe(200);
  });

  it("locks an account's sign-in from an address after ten failures; others still sign in", async () => {
    const attempt = (email: string, password: string) => svc.call("POST", "/auth/email/login", { body: { email, password } });
    const statuses: number[] = [];
    for (let i = 0; i < 11; i++) statuses.push((await attempt("brann@korva.test", `wrong-${i}`)).status);
    expect(statuses).toEqual([...Array(10).fill(401), 429]);
    const locked = await attempt("Brann@Korva.test", "korva-demo");
    expect(locked.status).toBe(429);
    expect(locked.body.error).toMatch(/^Too many failed sign-in attempts\. Try again in \d+ minutes\.$/);
    expect((await attempt("tovik@korva.test", "korva-demo")).status).toBe(200);
  });

  it("locks an address that tries many accounts", async () => {
    const other = await startTestService();
    try {
      for (let i = 0; i < 50; i++) expect((await other.call("POST", "/auth/email/login", { body: { email: `nobody-${i}@example.com`, password: "x" } })).status).toBe(401);
      const locked = await other.call("POST", "/auth/email/login", { body: { email: "demo@korva.test", password: "korva-demo" } });
      expect(locked.status).toBe(429);
      expect(locked.body.error).toMatch(/Too many failed sign-in attempts/);
    } finally {
      await other.stop();
    }
  });
});

describe("sessions", () => {
  const DAY = 24 * 60 * 60_000;
  const profile = (token: string) => svc.call("GET", "/me/profile", { token });

  it("expire thirty days after their last use, and expired ones are pruned", async () => {
    const idle = await svc.login("tovik@korva.test");
    const busy = await svc.login("tovik@korva.test");
    let moved = 0;
    const advance = (ms: number) => (svc.ctx.clock.advance(ms), (moved += ms));
    try {
      advance(20 * DAY);
      expect((await profile(busy)).status).toBe(200);
      advance(11 * DAY);
      const expired = await profile(idle);
      expect(expired.status).toBe(401);
      expect(expired.body.error).toBe("Session expired. Sign in again.");
      expect((await profile(busy)).status).toBe(200);

      await svc.login("mira@korva.test");
      const stale = svc.ctx.db.prepare("SELECT COUNT(*) AS n FROM sessions WHERE expires_at <= ?").get(svc.ctx.clock.iso()) as { n: number };
      expect(stale.n).toBe(0);
    } finally {
      svc.ctx.clock.advance(-moved);
    }
  });

  it("end at once when revoked", async () => {
    const token = await svc.login("tovik@korva.test");
    expect((await svc.call("DELETE", "/auth/session", { token })).status).toBe(200);
    expect((await profile(token)).status).toBe(401);
    expect((await svc.call("DELETE", "/auth/session", { token })).status).toBe(401);
  });
});

describe("lobby flood", () => {
  it("keeps one forming lobby per host: a new one closes the last", async () => {
    const sela = await svc.login("sela@korva.test");
    const create = async (name: string) => (await svc.call("POST", "/lobbies", { token: sela, body: { name, size: 1, privacy: "public", mapId: "forest-basin" } })).body;
    const first = await create("Flood 1");
    const second = await create("Flood 2");
    const list = (await svc.call("GET", "/lobbies", { token: sela })).body as { id: string; status: string }[];
    expect(list.find((l) => l.id === first.id)?.status).toBe("completed");
    expect(list.find((l) => l.id === second.id)?.status).toBe("forming");
    const forming = svc.ctx.db.prepare("SELECT COUNT(*) AS n FROM lobbies WHERE host_user_id = 'user-sela' AND status = 'forming'").get() as { n: number };
    expect(forming.n).toBe(1);
    // Others no longer see the closed one and cannot join it.
    const ysolde = await svc.login("ysolde@korva.test");
    expect(((await svc.call("GET", "/lobbies", { token: ysolde })).body as { id: string }[]).some((l) => l.id === first.id)).toBe(false);
    expect((await svc.call("POST", `/lobbies/${first.id}/join`, { token: ysolde })).status).toBe(404);
  });

  it("lists a host's open lobby and its latest ended ones, however many it has had", async () => {
    const ysolde = await svc.login("ysolde@korva.test");
    for (let i = 1; i <= 25; i++) {
      expect((await svc.call("POST", "/lobbies", { token: ysolde, body: { name: `Own ${i}`, size: 1, privacy: "private", mapId: "forest-basin" } })).status).toBe(200);
    }
    const list = (await svc.call("GET", "/lobbies", { token: ysolde })).body as { name: string; status: string }[];
    const own = list.filter((l) => l.name.startsWith("Own "));
    expect(own.find((l) => l.status === "forming")?.name).toBe("Own 25");
    expect(own.map((l) => l.name).sort()).toEqual(Array.from({ length: 20 }, (_, i) => `Own ${i + 6}`).sort());
  });

  it("answers a bounded list however long the history", async () => {
    const { db, clock } = svc.ctx;
    db.transaction(() => {
      const lobby = db.prepare("INSERT INTO lobbies (id, name, size, privacy, map_id, status, host_user_id, created_at) VALUES (?, ?, 1, 'public', 'forest-basin', ?, ?, ?)");
      const member = db.prepare("INSERT INTO lobby_members (lobby_id, user_id, seq, team, slot, is_host) VALUES (?, ?, 1, 0, 0, 1)");
      for (let i = 0; i < 1500; i++) {
        const host = `flood-${i}`;
        db.prepare("INSERT INTO users (id, display_name, created_at) VALUES (?, ?, ?)").run(host, `Flood ${i}`, clock.iso());
        const status = i % 3 === 0 ? "forming" : "completed";
        lobby.run(`flood-lobby-${i}`, `Flood ${i}`, status, host, clock.iso(-1_000_000 + i));
        member.run(`flood-lobby-${i}`, host);
      }
    })();
    const demo = await svc.login("demo@korva.test");
    const list = (await svc.call("GET", "/lobbies", { token: demo })).body as { id: string; status: string; members: unknown[] }[];
    expect(list.length).toBeLessThanOrEqual(120);
    expect(list.some((l) => l.id === "flood-lobby-1497")).toBe(true);
    expect(list.some((l) => l.status === "completed" && l.id.startsWith("flood-"))).toBe(false);
    expect(list.find((l) => l.id === "flood-lobby-1497")!.members).toHaveLength(1);
  });
});

describe("malformed input", () => {
  it("answers 400 with an error text for bad queries, never 500", async () => {
    const demo = await svc.login("demo@korva.test");
    const queries = [
      "/users/search?q=a&q=b",
      "/users/search?q=%00",
      "/users/search?q=zz%00x",
      "/single-player/ladders?mode=campaign&mode=tutorial",
      "/single-player/matches/history?limit=1&limit=2",
      "/ranked/ladders/ranked_1v1_solo?limit=5&limit=6",
      "/releases/latest?platform=windows&platform=linux",
    ];
    for (const url of queries) {
      const answer = await svc.call("GET", url, { token: demo });
      expect([url, answer.status, typeof answer.body?.error]).toEqual([url, 400, "string"]);
    }
  });

  it("does not let a NUL byte widen a player search", async () => {
    const demo = await svc.login("demo@korva.test");
    const plain = await svc.call("GET", `/users/search?q=${encodeURIComponent("Mira")}`, { token: demo });
    expect(plain.body.map((u: { displayName: string }) => u.displayName)).toEqual(["Mira"]);
    const smuggled = await svc.call("GET", `/users/search?q=${encodeURIComponent("qq\u0000Mira")}`, { token: demo });
    expect(smuggled.status).toBe(400);
  });

  it("answers 404 for release paths that are folders, not files", async () => {
    for (const url of ["/releases/files/0.2.0/chunks", "/releases/files/0.2.0/chunks/", "/releases/files/0.2.0/chunks/.."]) {
      const answer = await svc.call("GET", url);
      expect([url, answer.status]).toEqual([url, 404]);
      expect(answer.body.error).toBeTruthy();
    }
  });

  it("refuses display names that hide or reorder text", async () => {
    const names = ["Ann\u0000Bo", "\u202eevil", "Bo\u2066b", "\u200b\u200b\u200b", "\u200d \ufeff", "Tab\tName"];
    for (const [i, displayName] of names.entries()) {
      const answer = await svc.call("POST", "/auth/email/register", { body: { email: `name-${i}@example.com`, displayName, password: "password-1" } });
      expect([JSON.stringify(displayName), answer.status]).toEqual([JSON.stringify(displayName), 400]);
      expect(answer.body.error).toMatch(/^Invalid request body: displayName: /);
    }
    const fine = await svc.call("POST", "/auth/email/register", { body: { email: "name-ok@example.com", displayName: "Zoë Ørn 名前", password: "password-1" } });
    expect(fine.status).toBe(200);

    const start = (await svc.call("POST", "/auth/steam/start", { body: {} })).body;
    const approve = await fetch(start.authUrl, { method: "POST", headers: { "content-type": "application/x-www-form-urlencoded" }, body: "persona=%E2%80%AEnoisrep" });
    expect(approve.status).toBe(400);
  });

  it("counts a chat message's 2,000 characters as the composer does", async () => {
    const demo = await svc.login("demo@korva.test");
    const send = (body: string) => svc.call("POST", "/chat/threads/global/messages", { token: demo, body: { body } });
    expect((await send("x".repeat(2000))).status).toBe(200);
    expect((await send("😀".repeat(1000))).status).toBe(200);
    for (const body of ["x".repeat(2001), "😀".repeat(1001)]) {
      const answer = await send(body);
      expect(answer.status).toBe(400);
      expect(answer.body.error).toMatch(/at most 2000 characters/);
    }
  });
});

describe("single-player factions", () => {
  it("refuses a run with a faction the player has not unlocked, like a lobby pick", async () => {
    const demo = await svc.login("demo@korva.test");
    const start = (playerFactionId: string) =>
      svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "campaign", playerFactionId, enemyFactionId: "night-elves", roundsToWin: 13 } });
    const locked = await start("night-elves");
    expect(locked.status).toBe(403);
    expect(locked.body.error).toBe("You have not unlocked this faction");
    // Owned, included and free-rotation factions are fine; the computer may field anything.
    for (const faction of ["dwarves", "undead", "tidescale"]) expect((await start(faction)).status).toBe(200);
  });
});

describe("Steam approval page", () => {
  it("approves only with the form token of its own page", async () => {
    const start = (await svc.call("POST", "/auth/steam/start", { body: {} })).body;
    const other = (await svc.call("POST", "/auth/steam/start", { body: {} })).body;
    const tokenOf = async (url: string) => /name="formToken" value="([^"]+)"/.exec(await (await fetch(url)).text())![1]!;
    const post = (body: Record<string, string>, headers: Record<string, string> = {}) =>
      fetch(start.authUrl, { method: "POST", headers: { "content-type": "application/x-www-form-urlencoded", ...headers }, body: new URLSearchParams(body).toString() });

    const forged: Record<string, string>[] = [
      { persona: "Intruder" },
      { persona: "Intruder", formToken: "" },
      { persona: "Intruder", formToken: "guessed-token" },
      { persona: "Intruder", formToken: await tokenOf(other.authUrl) },
    ];
    for (const body of forged) {
      const answer = await post(body, { origin: "https://evil.example" });
      expect(answer.status).toBe(403);
      expect((await answer.json()).error).toMatch(/sign-in page/);
    }
    expect((await svc.call("GET", `/auth/steam/poll/${start.attemptId}`)).body.status).toBe("pending");

    expect((await post({ persona: "Rightful", secret: "rightful-secret", formToken: await tokenOf(start.authUrl) })).status).toBe(200);
    expect((await svc.call("GET", `/auth/steam/poll/${start.attemptId}`)).body.user.displayName).toBe("Rightful");
  });

  it("signs into an account by its secret only; knowing its name gives a new account", async () => {
    const approve = async (fields: Record<string, string>) => {
      const { attemptId, authUrl } = (await svc.call("POST", "/auth/steam/start", { body: {} })).body;
      const formToken = /name="formToken" value="([^"]+)"/.exec(await (await fetch(authUrl)).text())![1]!;
      const answer = await fetch(authUrl, { method: "POST", headers: { "content-type": "application/x-www-form-urlencoded" }, body: new URLSearchParams({ ...fields, formToken }).toString() });
      return { status: answer.status, poll: (await svc.call("GET", `/auth/steam/poll/${attemptId}`)).body };
    };
    const owner = await approve({ persona: "Warden", secret: "owner-secret-1" });
    expect(owner.status).toBe(200);
    const again = await approve({ secret: "owner-secret-1" });
    expect(again.poll.user).toMatchObject({ id: owner.poll.user.id, displayName: "Warden" });
    const impostor = await approve({ persona: "Warden", secret: "guessed-secret" });
    expect(impostor.poll.user.id).not.toBe(owner.poll.user.id);
    const bare = await approve({ persona: "Warden" });
    expect([bare.status, bare.poll.status]).toEqual([400, "pending"]);
  });
});
