// Rewards come only from play: reports held to the clock and to themselves, one pay cap over every kind of match.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { PAID_MATCHES_PER_HOUR } from "../src/profile.js";
import { startTestService, type TestService } from "./harness.js";

let svc: TestService;
let demo: string;
let mira: string;
beforeAll(async () => {
  svc = await startTestService({ gameSpeed: 1 });
  [demo, mira] = await Promise.all([svc.login("demo@korva.test"), svc.login("mira@korva.test")]);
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
const totals = { kills: 4, deaths: 2, damageDealt: 900, damageTaken: 400, unitsSpawned: 10, purchases: 5, goldSpent: 1500, finalGold: 100 };
/** A 3-1 win of team 0 over four rounds of 80 seconds. */
function matchReport(overrides: Record<string, unknown> = {}) {
  return {
    players: [{ userId: "user-demo", totals }, { userId: "user-mira", totals }],
    finalScore: { team0: 3, team1: 1 },
    winnerTeam: 0,
    durationSeconds: 330,
    rounds: [round(1, 0, [1, 0]), round(2, 1, [1, 1]), round(3, 0, [2, 1]), round(4, 0, [3, 1])],
    ...overrides,
  };
}
/** A Bootcamp win, 3-1 in four rounds. */
function runReport(overrides: Record<string, unknown> = {}) {
  const { finalScore, durationSeconds, rounds } = matchReport();
  return { won: true, furthestRound: 4, goldSpent: 450, finalGold: 80, finalScore, durationSeconds, rounds, purchases: [], ...overrides };
}

/** A 1v1 lobby between demo (host, team 0) and mira, started; answers the host's launch token. */
async function startLobby(): Promise<{ matchId: string; token: string }> {
  const lobby = (await svc.call("POST", "/lobbies", { token: demo, body: { name: "Farm", size: 1, privacy: "public", mapId: "stone-crossing" } })).body;
  await svc.call("POST", `/lobbies/${lobby.id}/join`, { token: mira });
  const started = await svc.call("POST", `/lobbies/${lobby.id}/start`, { token: demo, body: { hostAddress: "10.0.0.5:7777" } });
  expect(started.status).toBe(200);
  return started.body.launchTokens[0];
}
async function startRun(): Promise<{ matchId: string; token: string }> {
  const answer = await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "tutorial", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 3 } });
  return answer.body.launchTokens[0];
}
const wallet = async (token: string) => (await svc.call("GET", "/me/profile", { token })).body.progression.wallet.softCurrency as number;

describe("multiplayer reports", () => {
  it.each([
    ["a winner who won fewer rounds", { winnerTeam: 1 }, "winnerTeam: team 1 did not win more rounds (3-1)"],
    ["no winner for a decided score", { winnerTeam: null }, "winnerTeam: a 3-1 match has a winner"],
    ["13-0 in no time", { finalScore: { team0: 13, team1: 0 }, durationSeconds: 0, rounds: [] }, "durationSeconds: 13 rounds take at least 130 seconds"],
    ["a score past the longest format", { finalScore: { team0: 14, team1: 0 }, durationSeconds: 2000, rounds: [] }, "finalScore: a side wins at most 13 rounds"],
    ["a round winner the score contradicts", { rounds: [round(1, 1, [1, 0]), round(2, 1, [1, 1]), round(3, 0, [2, 1]), round(4, 0, [3, 1])] }, "rounds: the winner of round 1 does not match its score"],
    ["a round past the rounds decided", { rounds: [round(1, 0, [1, 0]), round(6, 0, [3, 1])] }, "rounds: round 6 is beyond the 4 rounds decided"],
    ["a round shorter than any the game plays", { rounds: [round(1, 0, [1, 0], 2)] }, "rounds: round 1 took less than 10 seconds"],
    ["a last round that is not the final score", { rounds: [round(1, 0, [1, 0]), round(2, 0, [2, 0]), round(3, 1, [2, 1]), round(4, 1, [2, 2])] }, "rounds: the score after round 4 does not lead to the final score"],
  ])("refuse %s", async (_what, change, error) => {
    const host = await startLobby();
    svc.ctx.clock.advance(1800_000);
    const answer = await svc.call("POST", `/matches/${host.matchId}/report`, { token: host.token, body: matchReport(change) });
    expect(answer.body.error).toBe(`Invalid match report: ${error}`);
    expect(answer.status).toBe(400);
  });

  it("are held to the time since the match began, and a refused report can be sent again right", async () => {
    const host = await startLobby();
    const early = await svc.call("POST", `/matches/${host.matchId}/report`, { token: host.token, body: matchReport() });
    expect([early.status, early.body.error]).toEqual([400, "Invalid match report: durationSeconds: the match began 0 seconds ago"]);
    svc.ctx.clock.advance(330_000);
    expect((await svc.call("POST", `/matches/${host.matchId}/report`, { token: host.token, body: matchReport() })).status).toBe(200);
  });
});

describe("single-player reports", () => {
  it.each([
    ["a loss at round 25 with nothing decided", { won: false, furthestRound: 5, finalScore: { team0: 0, team1: 0 }, rounds: [], durationSeconds: 300 }, "furthestRound: round 5 cannot follow 0 decided rounds"],
    ["round winners the score contradicts", { rounds: [round(1, 1, [1, 0]), round(2, 0, [1, 1]), round(3, 0, [2, 1]), round(4, 0, [3, 1])] }, "rounds: the winner of round 1 does not match its score"],
  ])("refuse %s", async (_what, change, error) => {
    const run = await startRun();
    svc.ctx.clock.advance(1800_000);
    const answer = await svc.call("POST", `/single-player/matches/${run.matchId}/report`, { token: run.token, body: runReport(change) });
    expect([answer.status, answer.body.error]).toEqual([400, `Invalid run report: ${error}`]);
  });

  it("refuse a run reported moments after it was created", async () => {
    const run = await startRun();
    const answer = await svc.call("POST", `/single-player/matches/${run.matchId}/report`, { token: run.token, body: runReport() });
    expect([answer.status, answer.body.error]).toEqual([400, "Invalid run report: durationSeconds: the match began 0 seconds ago"]);
  });
});

describe("the pay cap", () => {
  it(`pays ${PAID_MATCHES_PER_HOUR} matches an hour over lobby matches and runs together, then records without paying`, async () => {
    svc.ctx.clock.advance(2 * 3600_000);
    const paid: number[] = [];
    for (let i = 0; i <= PAID_MATCHES_PER_HOUR; i++) {
      const lobby = i % 2 === 0;
      const before = await wallet(demo);
      const seat = lobby ? await startLobby() : await startRun();
      // Each match takes its 330 s on the service clock, so eleven of them fit in the hour.
      svc.ctx.clock.advance(330_000);
      const path = lobby ? `/matches/${seat.matchId}/report` : `/single-player/matches/${seat.matchId}/report`;
      expect((await svc.call("POST", path, { token: seat.token, body: lobby ? matchReport() : runReport() })).status).toBe(200);
      paid.push((await wallet(demo)) - before);
    }
    expect(paid.slice(0, PAID_MATCHES_PER_HOUR).every((crowns) => crowns > 0)).toBe(true);
    expect(paid[PAID_MATCHES_PER_HOUR]).toBe(0);
    const record = (await svc.call("GET", "/me/matches?limit=1", { token: demo })).body[0];
    expect(record.rewards).toEqual({ crownsEarned: 0, questRewards: [], ratingChange: null });
  });
});
