// Single-player results: the service fixes the run's length and refuses reports that contradict themselves.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestService, type TestService } from "./harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.stop();
});

type Score = [number, number];
const round = (n: number, winnerTeam: 0 | 1 | null, score: Score, durationSeconds = 80) => ({
  round: n,
  winnerTeam,
  winReason: "army_destroyed",
  durationSeconds,
  scoreAfterRound: { team0: score[0], team1: score[1] },
});
/** A plausible Bootcamp win, 3-1 in four rounds. */
function run(overrides: Record<string, unknown> = {}) {
  return {
    won: true,
    furthestRound: 4,
    goldSpent: 450,
    finalGold: 80,
    durationSeconds: 340,
    finalScore: { team0: 3, team1: 1 },
    rounds: [round(1, 0, [1, 0]), round(2, 1, [1, 1]), round(3, 0, [2, 1]), round(4, 0, [3, 1])],
    purchases: [],
    ...overrides,
  };
}

async function start(token: string, mode = "tutorial", roundsToWin = mode === "tutorial" ? 3 : 13) {
  return svc.call("POST", "/single-player/matches", { token, body: { mode, playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin } });
}

describe("single-player runs", () => {
  it("are played to the rounds the service sets for the mode", async () => {
    const demo = await svc.login("demo@korva.test");
    for (const [mode, asked] of [["campaign", 99], ["campaign", 3], ["tutorial", 13], ["assault", 1]] as const) {
      const answer = await start(demo, mode, asked);
      expect([mode, asked, answer.status]).toEqual([mode, asked, 400]);
      expect(answer.body.error).toMatch(/^Invalid request body: roundsToWin: a \w+ run is played to (3|13) won rounds$/);
    }
    const campaign = (await start(demo, "campaign", 13)).body.launchTokens[0];
    const long = Array.from({ length: 197 }, (_, i) => round(i + 1, null, [0, 0], 60));
    const refused = await svc.call("POST", `/single-player/matches/${campaign.matchId}/report`, {
      token: campaign.token,
      body: run({ won: false, furthestRound: 197, finalScore: { team0: 0, team1: 0 }, durationSeconds: 197 * 60, rounds: long }),
    });
    expect(refused.status).toBe(400);
    expect((await svc.call("GET", "/single-player/ladders?mode=campaign&limit=1", { token: demo })).body[0].bestRound).toBeLessThanOrEqual(25);
  });

  it("refuse reports whose outcome, score, rounds and time disagree", async () => {
    const demo = await svc.login("demo@korva.test");
    const cases: [string, Record<string, unknown>][] = [
      ["a win with a losing score", { finalScore: { team0: 0, team1: 3 }, rounds: [round(1, 1, [0, 1]), round(2, 1, [0, 2]), round(3, 1, [0, 3])], furthestRound: 3 }],
      ["a win short of the target", { finalScore: { team0: 2, team1: 1 }, rounds: [], furthestRound: 3 }],
      ["an instant win after one round at 0-0", { furthestRound: 1, durationSeconds: 0, finalScore: { team0: 0, team1: 0 }, rounds: [round(1, null, [0, 0], 0)] }],
      ["a loss with the winning score", { won: false }],
      ["more rounds decided than played", { furthestRound: 3, rounds: [] }],
      ["rounds numbered backwards", { rounds: [round(2, 0, [1, 0]), round(1, 1, [1, 1]), round(3, 0, [2, 1]), round(4, 0, [3, 1])] }],
      ["a score that goes back", { rounds: [round(1, 0, [1, 0]), round(2, 1, [0, 1]), round(3, 0, [2, 1]), round(4, 0, [3, 1])] }],
      ["a last round that is not the final score", { rounds: [round(1, 0, [1, 0]), round(2, 0, [2, 0]), round(3, 1, [2, 1]), round(4, 1, [2, 2])] }],
      ["a round past the furthest round", { furthestRound: 4, rounds: [round(1, 0, [1, 0]), round(5, 0, [3, 1])] }],
      ["less than ten seconds a round", { durationSeconds: 39 }],
      ["rounds longer than the run", { durationSeconds: 300 }],
    ];
    for (const [what, change] of cases) {
      const token = (await start(demo)).body.launchTokens[0];
      const answer = await svc.call("POST", `/single-player/matches/${token.matchId}/report`, { token: token.token, body: run(change) });
      expect([what, answer.status]).toEqual([what, 400]);
      expect(answer.body.error).toMatch(/^Invalid run report: /);
    }
    // A plausible loss, ended by leaving before the computer won, is fine; so is the plain win.
    for (const body of [run({ won: false, finalScore: { team0: 1, team1: 1 }, furthestRound: 2, rounds: [round(1, 0, [1, 0]), round(2, 1, [1, 1])] }), run()]) {
      const token = (await start(demo)).body.launchTokens[0];
      expect((await svc.call("POST", `/single-player/matches/${token.matchId}/report`, { token: token.token, body })).status).toBe(200);
    }
  });

  it("pay crowns for a limited number of runs per player and hour", async () => {
    const tovik = await svc.login("tovik@korva.test");
    const wallet = async () => (await svc.call("GET", "/me/profile", { token: tovik })).body.progression as { wallet: { softCurrency: number }; quests: { rewardCurrency: number; progress: { completed: boolean } }[] };
    const questRewards = (p: Awaited<ReturnType<typeof wallet>>) => p.quests.filter((q) => q.progress.completed).reduce((a, q) => a + q.rewardCurrency, 0);
    const before = await wallet();
    const tokens = await Promise.all(Array.from({ length: 30 }, async () => (await start(tovik)).body.launchTokens[0]));
    const answers = await Promise.all(tokens.map((t) => svc.call("POST", `/single-player/matches/${t.matchId}/report`, { token: t.token, body: run() })));
    expect(answers.every((a) => a.status === 200)).toBe(true);
    const after = await wallet();
    const fromRuns = after.wallet.softCurrency - before.wallet.softCurrency - (questRewards(after) - questRewards(before));
    expect(fromRuns).toBe(10 * 60);
    // Every run is still recorded, and the next hour pays again.
    expect((await svc.call("GET", "/single-player/matches/history?mode=tutorial&limit=100", { token: tovik })).body).toHaveLength(30);
    svc.ctx.clock.advance(61 * 60_000);
    const next = (await start(tovik)).body.launchTokens[0];
    await svc.call("POST", `/single-player/matches/${next.matchId}/report`, { token: next.token, body: run() });
    expect((await wallet()).wallet.softCurrency).toBe(after.wallet.softCurrency + 60);
  });
});
