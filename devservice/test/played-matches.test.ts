// The player's own completed lobby and ranked matches: who sees which, what each paid, paging and bad queries.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import * as S from "@korva/contracts/schemas";
import { startTestService, type TestService } from "./harness.js";

let svc: TestService;
let demo: string;
let mira: string;
let sela: string;
let tovik: string;
let ysolde: string;
beforeAll(async () => {
  svc = await startTestService();
  [demo, mira, sela, tovik, ysolde] = await Promise.all(["demo", "mira", "sela", "tovik", "ysolde"].map((name) => svc.login(`${name}@korva.test`)));
});
afterAll(async () => {
  await svc?.stop();
});

const totals = { kills: 4, deaths: 2, damageDealt: 900, damageTaken: 400, unitsSpawned: 10, purchases: 5, goldSpent: 1500, finalGold: 100 };
const report = (players: { userId: string }[], winnerTeam: 0 | 1) => ({
  players: players.map((p) => ({ userId: p.userId, totals })),
  finalScore: winnerTeam === 0 ? { team0: 3, team1: 1 } : { team0: 1, team1: 3 },
  winnerTeam,
  durationSeconds: 400,
  rounds: [],
});

/** A 1v1 lobby from creation to its report; answers the match id. */
async function playLobby(host: string, guest: string, winnerTeam: 0 | 1): Promise<string> {
  const lobby = (await svc.call("POST", "/lobbies", { token: host, body: { name: "History duel", size: 1, privacy: "public", mapId: "stone-crossing" } })).body;
  await svc.call("POST", `/lobbies/${lobby.id}/join`, { token: guest });
  await svc.call("PATCH", `/lobbies/${lobby.id}/members/me`, { token: host, body: { factionId: "undead", ready: true } });
  await svc.call("PATCH", `/lobbies/${lobby.id}/members/me`, { token: guest, body: { factionId: "orcs", ready: true } });
  const started = await svc.call("POST", `/lobbies/${lobby.id}/start`, { token: host, body: { hostAddress: "10.0.0.5:7777" } });
  expect(started.status).toBe(200);
  const hostToken = started.body.launchTokens[0];
  const match = (await svc.call("GET", `/matches/${hostToken.matchId}`, { token: host })).body;
  expect((await svc.call("POST", `/matches/${hostToken.matchId}/report`, { token: hostToken.token, body: report(match.participants, winnerTeam) })).status).toBe(200);
  return hostToken.matchId;
}

/** A ranked duel between two players, won by the first; answers the match id. */
async function playRanked(token: string, opponent: string): Promise<string> {
  svc.ctx.options.rankedFillMs = 60_000;
  try {
    await svc.call("POST", "/ranked/queues/ranked_1v1_solo/join", { token, body: {} });
    const found = (await svc.call("POST", "/ranked/queues/ranked_1v1_solo/join", { token: opponent, body: {} })).body;
    for (const player of [token, opponent]) await svc.call("POST", `/ranked/matches/${found.id}/accept`, { token: player });
    for (const [player, factionId] of [[token, "undead"], [opponent, "wood-elves"]] as const) {
      await svc.call("POST", `/ranked/matches/${found.id}/faction`, { token: player, body: { factionId } });
    }
    const launch = (await svc.call("POST", `/ranked/matches/${found.id}/launch`, { token })).body;
    const mine = launch.launchTokens[0];
    const match = (await svc.call("GET", `/matches/${mine.matchId}`, { token })).body;
    expect((await svc.call("POST", `/matches/${mine.matchId}/report`, { token: mine.token, body: report(match.participants, mine.team) })).status).toBe(200);
    return mine.matchId;
  } finally {
    svc.ctx.options.rankedFillMs = 0;
  }
}

const list = async (token: string, query = "") => {
  const answer = await svc.call("GET", `/me/matches${query}`, { token });
  expect(answer.status).toBe(200);
  return (answer.body as unknown[]).map((entry) => S.PlayedMatch.parse(entry));
};

describe("the player's own matches", () => {
  let lobbyMatch: string;
  let rankedMatch: string;
  let othersMatch: string;
  beforeAll(async () => {
    lobbyMatch = await playLobby(demo, mira, 0);
    othersMatch = await playLobby(sela, tovik, 1);
    rankedMatch = await playRanked(demo, ysolde);
  });

  it("lists only matches the caller played, newest first, with teams, winner, score, length and rewards", async () => {
    const mine = await list(demo);
    expect(mine.map((m) => m.id)).toEqual([rankedMatch, lobbyMatch]);
    expect(mine[1]).toMatchObject({
      kind: "lobby",
      mapId: "stone-crossing",
      winnerTeam: 0,
      finalScore: { team0: 3, team1: 1 },
      durationSeconds: 400,
      queueId: null,
      participants: [
        { userId: "user-demo", team: 0, factionId: "undead" },
        { userId: "user-mira", team: 1, factionId: "orcs" },
      ],
      // Demo's fifth finished match: 100 for the win and 150 for the quest it completes.
      rewards: { crownsEarned: 250, questRewards: [{ title: "Seasoned Commander", rewardCurrency: 150 }], ratingChange: null },
    });
    expect(mine[0]).toMatchObject({ kind: "ranked", queueId: "ranked_1v1_solo", winnerTeam: 0 });
    expect(mine[0]!.rewards!.ratingChange).toMatchObject({ queueId: "ranked_1v1_solo", elo: expect.any(Number) });
    expect(mine[0]!.rewards!.ratingChange!.elo).toBeGreaterThan(0);
    const rating = (await svc.call("GET", "/me/profile", { token: demo })).body.ratings.find((r: { queueId: string }) => r.queueId === "ranked_1v1_solo");
    expect(mine[0]!.rewards!.ratingChange!.elo).toBe(rating.lastDelta);

    // The loser of the same lobby sees it with their own rewards; others see none of it.
    const miras = await list(mira);
    expect(miras.map((m) => m.id)).toEqual([lobbyMatch]);
    expect(miras[0]!.rewards!.crownsEarned).toBe(40);
    expect((await list(sela)).map((m) => m.id)).toEqual([othersMatch]);
    expect(await list(await svc.login("brann@korva.test"))).toEqual([]);
  });

  it("lists one kind when asked, and leaves single-player runs out", async () => {
    expect((await list(demo, "?kind=lobby")).map((m) => m.id)).toEqual([lobbyMatch]);
    expect((await list(demo, "?kind=ranked")).map((m) => m.id)).toEqual([rankedMatch]);
  });

  it("gives the match record the asking player's own rewards, and only to its players", async () => {
    const asDemo = S.MatchRecord.parse((await svc.call("GET", `/matches/${rankedMatch}`, { token: demo })).body);
    // 100 for the win and 100 for "Ranked Debut".
    expect(asDemo).toMatchObject({ queueId: "ranked_1v1_solo", rewards: { crownsEarned: 200, questRewards: [{ title: "Ranked Debut", rewardCurrency: 100 }] } });
    const asMira = S.MatchRecord.parse((await svc.call("GET", `/matches/${lobbyMatch}`, { token: mira })).body);
    expect(asMira.rewards).toEqual({ crownsEarned: 40, questRewards: [], ratingChange: null });
    // Nobody but its players reads a match.
    expect((await svc.call("GET", `/matches/${lobbyMatch}`, { token: sela })).status).toBe(404);
  });
});

describe("paging", () => {
  it("walks every page once, in order, with the last id of each page as the cursor", async () => {
    const [host, guest] = [await svc.login("ysolde@korva.test"), await svc.login("brann@korva.test")];
    const played = [];
    for (let i = 0; i < 5; i++) played.push(await playLobby(host, guest, (i % 2) as 0 | 1));
    const whole = (await list(host)).map((m) => m.id);
    // Ysolde also played the ranked duel above.
    expect(whole).toHaveLength(played.length + 1);
    expect(whole).toEqual(expect.arrayContaining(played));
    const seen: string[] = [];
    let page = await list(host, "?limit=2");
    while (page.length > 0) {
      expect(page.length).toBeLessThanOrEqual(2);
      seen.push(...page.map((m) => m.id));
      page = await list(host, `?limit=2&before=${page.at(-1)!.id}`);
    }
    expect(seen).toEqual(whole);
  });
});

describe("bad queries", () => {
  it.each([
    ["?kind=singleplayer", /^Invalid query: kind: /],
    ["?limit=0", /^Invalid query: limit: /],
    ["?limit=101", /^Invalid query: limit: /],
    ["?limit=two", /^Invalid query: limit: /],
    ["?before=", /^Invalid query: before: /],
    ["?before=no-such-match", "Invalid query: before: not one of your completed matches"],
  ])("%s answers 400", async (query, error) => {
    const answer = await svc.call("GET", `/me/matches${query}`, { token: demo });
    expect(answer.status).toBe(400);
    expect(answer.body.error).toMatch(error);
  });

  it("refuses another player's match as the cursor, and an anonymous caller", async () => {
    const [theirs] = await list(sela);
    const answer = await svc.call("GET", `/me/matches?before=${theirs!.id}`, { token: demo });
    expect(answer).toMatchObject({ status: 400, body: { error: "Invalid query: before: not one of your completed matches" } });
    expect((await svc.call("GET", "/me/matches")).status).toBe(401);
  });
});
