// Bounded reports and answers: the largest report the bounds allow, seeded many times over, still gives
// light list answers; each full report comes on its own request.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { MAX_PURCHASES, MAX_ROUND_PLAYERS, MAX_ROUNDS, MAX_UNIT_TYPES } from "@korva/contracts/schemas";
import { startTestService, type TestService } from "./harness.js";

let svc: TestService;
let demo: string;
beforeAll(async () => {
  svc = await startTestService();
  demo = await svc.login("demo@korva.test");
});
afterAll(async () => {
  await svc?.stop();
});

const name = (i: number) => `unit-${i}-`.padEnd(64, "x");
/** The largest campaign run the bounds allow: every round, player entry, unit type and purchase at its maximum. */
function largestRun(change: { rounds?: number; players?: number; unitTypes?: number; purchases?: number; nameLength?: number } = {}) {
  const rounds = change.rounds ?? MAX_ROUNDS;
  const stats = (slot: number) => ({
    playerUserId: "",
    playerSlot: slot,
    unitsSpawned: 999_999_999,
    kills: 999_999_999,
    deaths: 999_999_999,
    damageDealt: 999_999_999.5,
    damageTaken: 999_999_999.5,
    byUnitType: Array.from({ length: change.unitTypes ?? MAX_UNIT_TYPES }, (_, i) => ({
      unitType: name(i).padEnd(change.nameLength ?? 64, "y"),
      unitsSpawned: 999_999_999,
      kills: 999_999_999,
      deaths: 999_999_999,
      damageDealt: 999_999_999.5,
      damageTaken: 999_999_999.5,
    })),
  });
  let score = [0, 0];
  return {
    won: true,
    furthestRound: rounds,
    goldSpent: 999_999_999,
    finalGold: 999_999_999,
    durationSeconds: rounds * 60,
    finalScore: { team0: 13, team1: rounds - 13 },
    mapId: "forest-basin",
    rounds: Array.from({ length: rounds }, (_, i) => {
      const winner = i === rounds - 1 || i % 2 === 0 ? 0 : 1;
      score = winner === 0 ? [score[0]! + 1, score[1]!] : [score[0]!, score[1]! + 1];
      return {
        round: i + 1,
        winnerTeam: winner,
        winReason: name(i),
        durationSeconds: 60,
        scoreAfterRound: { team0: score[0], team1: score[1] },
        playerStats: Array.from({ length: change.players ?? MAX_ROUND_PLAYERS }, (_, slot) => stats(slot)),
      };
    }),
    purchases: Array.from({ length: change.purchases ?? MAX_PURCHASES }, (_, i) => ({
      playerUserId: "",
      playerSlot: i % 2,
      round: 1 + (i % rounds),
      type: "unit",
      itemName: name(i),
      itemId: name(i),
      cost: 999_999_999,
    })),
  };
}

async function report(body: unknown) {
  const token = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "campaign", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 13 } })).body.launchTokens[0];
  return { token, answer: await svc.call("POST", `/single-player/matches/${token.matchId}/report`, { token: token.token, body }) };
}

describe("run reports", () => {
  it("are refused past each bound the game's own numbers set", async () => {
    const cases: [string, unknown][] = [
      ["a player entry too many in a round", largestRun({ players: MAX_ROUND_PLAYERS + 1 })],
      ["a unit type too many", largestRun({ unitTypes: MAX_UNIT_TYPES + 1 })],
      ["a purchase too many", largestRun({ purchases: MAX_PURCHASES + 1 })],
      ["a unit name too long", largestRun({ nameLength: 65 })],
      ["a body of 4 MiB", { ...largestRun(), padding: "x".repeat(4 * 1024 * 1024 - 100_000) }],
    ];
    for (const [what, body] of cases) {
      const { answer } = await report(body);
      expect([what, answer.status]).toEqual([what, answer.status === 413 ? 413 : 400]);
      expect([what, typeof answer.body.error]).toEqual([what, "string"]);
    }
  });

  it("keep every answer bounded when the largest report is stored a hundred times", async () => {
    const { token, answer } = await report(largestRun());
    expect(answer.status).toBe(200);
    const { db } = svc.ctx;
    db.transaction(() => {
      const copy = db.prepare(
        `INSERT INTO single_player_runs (id, match_id, user_id, mode, player_faction_id, enemy_faction_id, won, furthest_round, gold_spent, final_gold,
           duration_seconds, final_score, rounds, purchases, map_id, completed_at, paid)
         SELECT ?, ?, user_id, mode, player_faction_id, enemy_faction_id, won, furthest_round, gold_spent, final_gold,
           duration_seconds, final_score, rounds, purchases, map_id, completed_at, paid FROM single_player_runs WHERE match_id = ?`,
      );
      const match = db.prepare("INSERT INTO matches (id, kind, status, map_id, created_at) SELECT ?, kind, status, map_id, created_at FROM matches WHERE id = ?");
      for (let i = 0; i < 99; i++) {
        match.run(`copy-${i}`, token.matchId);
        copy.run(`run-copy-${i}`, `copy-${i}`, token.matchId);
      }
    })();
    const bytes = async (url: string) => {
      const response = await fetch(svc.apiUrl + url, { headers: { authorization: `Bearer ${demo}` } });
      expect(response.status).toBe(200);
      return (await response.arrayBuffer()).byteLength;
    };
    const list = await svc.call("GET", "/single-player/matches/history?mode=campaign&limit=100", { token: demo });
    expect(list.body).toHaveLength(100);
    expect(list.body.every((run: object) => !("rounds" in run) && !("purchases" in run))).toBe(true);
    expect(await bytes("/single-player/matches/history?mode=campaign&limit=100")).toBeLessThan(100 * 1024);
    expect(await bytes("/single-player/matches/history?limit=100&userId=user-demo")).toBeLessThan(100 * 1024);

    // The full report comes on its own request, one run however large the limit asked.
    const full = await svc.call("GET", `/single-player/matches/history?mode=campaign&matchId=copy-7&limit=100`, { token: demo });
    expect(full.body).toHaveLength(1);
    expect(full.body[0].rounds).toHaveLength(MAX_ROUNDS);
    expect(full.body[0].purchases).toHaveLength(MAX_PURCHASES);
    expect(await bytes(`/single-player/matches/history?matchId=copy-7&limit=100`)).toBeLessThan(1024 * 1024);
    expect(await bytes(`/matches/${token.matchId}`)).toBeLessThan(1024 * 1024);
  });
});
