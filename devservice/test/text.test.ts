// One text rule for every name, search and address the service stores or matches, and no NUL in chat.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestService, type TestService } from "./harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.stop();
});

const HOSTILE: [string, string][] = [
  ["a NUL", "Ann\u0000Bo"],
  ["a right-to-left override", "\u202eevil"],
  ["a direction isolate", "Bo\u2066b"],
  ["a right-to-left mark", "ab\u200fcd"],
  ["a line break", "two\nlines"],
  ["a tab", "Tab\tName"],
  ["nothing visible", "\u200b\u200d\ufeff"],
];

describe("the text rule", () => {
  it("refuses hidden and reordering characters in every name, search and address", async () => {
    const demo = await svc.login("demo@korva.test");
    const mira = await svc.login("mira@korva.test");
    let n = 0;
    const fields: [string, (value: string) => Promise<{ status: number; body: any }>, RegExp][] = [
      ["display name", (v) => svc.call("POST", "/auth/email/register", { body: { email: `t${n++}@example.com`, displayName: v, password: "password-1" } }), /^Invalid request body: displayName: /],
      ["sign-in e-mail", (v) => svc.call("POST", "/auth/email/login", { body: { email: v, password: "x" } }), /^Invalid request body: email: /],
      ["player search", (v) => svc.call("GET", `/users/search?q=${encodeURIComponent(v)}`, { token: demo }), /^Invalid query: q: /],
      ["lobby name", (v) => svc.call("POST", "/lobbies", { token: demo, body: { name: v, size: 1, privacy: "public", mapId: "forest-basin" } }), /^Invalid request body: name: /],
      [
        "host address",
        async (v) => {
          const lobby = (await svc.call("POST", "/lobbies", { token: demo, body: { name: "Address check", size: 1, privacy: "public", mapId: "forest-basin" } })).body;
          await svc.call("POST", `/lobbies/${lobby.id}/join`, { token: mira });
          return svc.call("POST", `/lobbies/${lobby.id}/start`, { token: demo, body: { hostAddress: v } });
        },
        /^Invalid request body: hostAddress: /,
      ],
      [
        "report names",
        async (v) => {
          const run = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "tutorial", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 3 } })).body.launchTokens[0];
          const round = { round: 1, winnerTeam: 0, winReason: v, durationSeconds: 60, scoreAfterRound: { team0: 1, team1: 0 } };
          const purchase = { playerUserId: "", playerSlot: 0, round: 1, type: "unit", itemName: v, itemId: "archer", cost: 100 };
          const report = { won: false, furthestRound: 1, goldSpent: 100, finalGold: 0, durationSeconds: 60, finalScore: { team0: 1, team1: 0 }, rounds: [round], purchases: [purchase] };
          return svc.call("POST", `/single-player/matches/${run.matchId}/report`, { token: run.token, body: report });
        },
        /^Invalid run report: (rounds\.0\.winReason|purchases\.0\.itemName): /,
      ],
    ];
    for (const [field, send, error] of fields) {
      for (const [what, value] of HOSTILE) {
        const answer = await send(value);
        expect([field, what, answer.status]).toEqual([field, what, 400]);
        expect([field, what, answer.body.error]).toEqual([field, what, expect.stringMatching(error)]);
      }
    }
    const persona = (await svc.call("POST", "/auth/steam/start", { body: {} })).body;
    for (const [what, value] of HOSTILE) {
      const answer = await fetch(persona.authUrl, { method: "POST", headers: { "content-type": "application/x-www-form-urlencoded" }, body: new URLSearchParams({ persona: value }).toString() });
      expect([what, answer.status]).toEqual([what, 400]);
    }
    // Nothing hostile was stored: no lobby, thread or match carries such a name or address.
    const stored = svc.ctx.db
      .prepare(
        `SELECT name AS v FROM lobbies UNION ALL SELECT title FROM chat_threads UNION ALL SELECT server_endpoint FROM match_players
         UNION ALL SELECT display_name FROM users UNION ALL SELECT display_name FROM email_verifications`,
      )
      .all() as { v: string }[];
    expect(stored.filter(({ v }) => HOSTILE.some(([, bad]) => v.includes(bad.trim()) && bad.trim() !== ""))).toEqual([]);
  });

  it("takes names in any script, and chat keeps its line breaks but refuses NUL", async () => {
    const demo = await svc.login("demo@korva.test");
    const lobby = await svc.call("POST", "/lobbies", { token: demo, body: { name: "Zoë's Ørn 名前 لعبة", size: 1, privacy: "public", mapId: "forest-basin" } });
    expect(lobby.status).toBe(200);
    expect((await svc.call("GET", `/users/search?q=${encodeURIComponent("Mira")}`, { token: demo })).body).toHaveLength(1);
    const post = (body: string) => svc.call("POST", "/chat/threads/global/messages", { token: demo, body: { body } });
    expect((await post("first line\nsecond line\tindented")).status).toBe(200);
    for (const body of ["hello\u0000world", "bell\u0007", "\u001b[31mred"]) {
      const answer = await post(body);
      expect([JSON.stringify(body), answer.status]).toEqual([JSON.stringify(body), 400]);
      expect(answer.body.error).toMatch(/^Invalid request body: body: must not contain control characters/);
    }
  });
});
