import type { FastifyInstance } from "fastify";
import type {
  LaunchTokensResult,
  MatchRecord,
  MatchReport,
  MatchReportPlayer,
  PlayedMatch,
  PlayerTotals,
  ReportAccepted,
  SinglePlayerLadderEntry,
  SinglePlayerMode,
  SinglePlayerRun,
} from "@korva/contracts";
import {
  CreateSinglePlayerMatchRequest,
  MatchReportRequest,
  PlayedMatchesQuery,
  SinglePlayerHistoryQuery,
  SinglePlayerLadderQuery,
  SinglePlayerRunReport,
} from "@korva/contracts/schemas";
import { launchTokenMatch, optionalUser, requireUser, type Ctx } from "../context.js";
import { HttpError, badRequest, conflict, forbidden, notFound, parse, unauthorized } from "../errors.js";
import { createMatch, issueLaunchToken, matchRecord, matchRow, matchSeats, playedMatches } from "../matches.js";
import { applyOutcome, factionAccessible, factionRow, recordPayout } from "../profile.js";
import { checkMatchReport, checkRunReport } from "../reports.js";
import { closeRankedMatch, settleRankedMatch } from "./ranked.js";
import { WindowCounter, secondsText, takeAll } from "../limits.js";
import { newId } from "../util.js";

const CROWNS = { win: 100, loss: 40, runWin: 60, runLoss: 20 };
const COMPUTER_ID = "computer";

/**
 * Only a launch token issued for this very match may report it. A multiplayer result comes from the
 * match's server, which runs on the host's token; a single-player run is reported by the player's own game.
 */
function reportingMatch(ctx: Ctx, request: Parameters<typeof launchTokenMatch>[1], matchId: string) {
  const token = launchTokenMatch(ctx, request);
  if (!token) throw unauthorized("A launch token for this match is required");
  if (token.matchId !== matchId) throw forbidden("This token was not issued for this match");
  const row = matchRow(ctx, matchId);
  if (!row) throw notFound("Unknown match");
  if (row.kind !== "singleplayer") {
    const seat = matchSeats(ctx, matchId).find((s) => s.user_id === token.userId);
    if (seat?.role !== "host") throw forbidden("Only the match's server may report its result");
  }
  if (row.status === "completed") throw conflict("This match was already reported or closed");
  return row;
}

/**
 * The rounds to win of each run the service serves: the Bootcamp lesson is first to 3, the campaign stage
 * (and the modes played on its terms) first to 13. The client's number must agree; it never decides.
 */
export const SINGLE_PLAYER_ROUNDS_TO_WIN: Record<SinglePlayerMode, number> = { tutorial: 3, campaign: 13, assault: 13, holdout: 13 };
/** The largest report body: the largest report the bounds allow fits with room to spare. */
export const REPORT_BODY_LIMIT = 1024 * 1024;
/** Full match records or runs one player may read in any 10 seconds; the shell's watcher reads one every 2.5 s. */
export const RECORD_READS_PER_10S = 10;

export function registerMatchRoutes(app: FastifyInstance, ctx: Ctx): void {
  const { db, clock } = ctx;

  // A record carries a whole report (up to a MiB): only its players read it, and at a bounded pace.
  const recordReads = new WindowCounter(clock, RECORD_READS_PER_10S, 10_000);
  const takeRecordRead = (userId: string) => takeAll([[recordReads, userId]], (wait) => `Too many match records asked for. Try again in ${secondsText(wait)}.`);

  app.get<{ Params: { id: string } }>("/matches/:id", async (request): Promise<MatchRecord> => {
    const token = launchTokenMatch(ctx, request);
    // A launch token reads its own match while that runs; afterwards only players do.
    if (token?.running && token.matchId === request.params.id) {
      takeRecordRead(token.userId);
      return matchRecord(ctx, request.params.id);
    }
    const user = requireUser(ctx, request);
    if (!db.prepare("SELECT 1 FROM match_players WHERE match_id = ? AND user_id = ?").get(request.params.id, user.id)) throw notFound("Unknown match");
    takeRecordRead(user.id);
    return matchRecord(ctx, request.params.id, user.id);
  });

  app.get("/me/matches", async (request): Promise<PlayedMatch[]> => {
    const user = requireUser(ctx, request);
    return playedMatches(ctx, user.id, parse(PlayedMatchesQuery, request.query, "query"));
  });

  app.post<{ Params: { id: string } }>("/matches/:id/report", { bodyLimit: REPORT_BODY_LIMIT }, async (request): Promise<ReportAccepted> => {
    const row = reportingMatch(ctx, request, request.params.id);
    if (row.kind === "singleplayer") throw conflict("Single-player runs report to /single-player/matches/{id}/report");
    const body = parse(MatchReportRequest, request.body, "match report");
    checkMatchReport(body, clock.now() - Date.parse(row.created_at), ctx.options.gameSpeed);
    const seats = matchSeats(ctx, row.id);
    // Players are matched to seats by id; a report that does not know the ids is read in seat order.
    const players: MatchReportPlayer[] = seats.map((seat, i) => {
      const reported = body.players.find((p) => p.userId === seat.user_id) ?? (body.players.every((p) => !seats.some((s) => s.user_id === p.userId)) ? body.players[i] : undefined);
      return { userId: seat.user_id, displayName: seat.display_name, team: seat.team, factionId: seat.faction_id, totals: reported?.totals ?? zeroTotals() };
    });
    const winner = body.winnerTeam ?? (body.finalScore.team0 === body.finalScore.team1 ? null : body.finalScore.team0 > body.finalScore.team1 ? 0 : 1);
    const report: MatchReport = { players, finalScore: body.finalScore, winnerTeam: winner, durationSeconds: body.durationSeconds, rounds: body.rounds };
    // Against the computer, or with no other human to lose anything, a match is practice: no rating, a run's pay.
    const humans = seats.filter((s) => !s.is_bot);
    const practice = humans.length < 2 || seats.some((s) => s.is_bot);
    const rated = row.kind === "ranked" && !practice;
    db.transaction(() => {
      db.prepare("UPDATE matches SET status = 'completed', winner_team = ?, report = ?, completed_at = ? WHERE id = ?").run(winner, JSON.stringify(report), clock.iso(), row.id);
      if (row.lobby_id) db.prepare("UPDATE lobbies SET status = 'completed' WHERE id = ?").run(row.lobby_id);
      if (row.ranked_match_id) {
        if (rated) settleRankedMatch(ctx, row.ranked_match_id, row.queue_id!, seats, winner);
        else closeRankedMatch(ctx, row.ranked_match_id);
      }
      for (const seat of humans) {
        const won = winner === seat.team;
        const crowns = practice ? (won ? CROWNS.runWin : CROWNS.runLoss) : won ? CROWNS.win : CROWNS.loss;
        const payout = applyOutcome(ctx, seat.user_id, { won, ranked: rated, tutorialWon: false, crowns });
        recordPayout(ctx, row.id, seat.user_id, payout);
      }
    })();
    return { matchId: row.id, status: "completed" };
  });

  app.post("/single-player/matches", async (request): Promise<LaunchTokensResult> => {
    const user = requireUser(ctx, request);
    const body = parse(CreateSinglePlayerMatchRequest, request.body);
    if (!factionRow(ctx, body.playerFactionId)) throw notFound(`Unknown faction ${body.playerFactionId}`);
    if (!factionAccessible(ctx, user.id, body.playerFactionId)) throw forbidden("You have not unlocked this faction");
    if (!factionRow(ctx, body.enemyFactionId)) throw notFound(`Unknown faction ${body.enemyFactionId}`);
    const roundsToWin = SINGLE_PLAYER_ROUNDS_TO_WIN[body.mode as SinglePlayerMode];
    if (body.roundsToWin !== roundsToWin) throw badRequest(`Invalid request body: roundsToWin: a ${body.mode} run is played to ${roundsToWin} won rounds`);
    const matchId = db.transaction(() =>
      createMatch(ctx, {
        kind: "singleplayer",
        mapId: "forest-basin",
        serverEndpoint: "local",
        singlePlayerMode: body.mode,
        roundsToWin,
        seats: [
          { userId: user.id, displayName: user.display_name, team: 0, factionId: body.playerFactionId, role: "singleplayer" },
          { userId: COMPUTER_ID, displayName: "Computer", team: 1, factionId: body.enemyFactionId, role: "computer", isBot: true },
        ],
      }),
    )();
    return { matchId, launchTokens: [issueLaunchToken(ctx, matchId, user.id)] };
  });

  app.post<{ Params: { id: string } }>("/single-player/matches/:id/report", { bodyLimit: REPORT_BODY_LIMIT }, async (request): Promise<ReportAccepted> => {
    const row = reportingMatch(ctx, request, request.params.id);
    if (row.kind !== "singleplayer") throw conflict("Multiplayer matches report to /matches/{id}/report");
    const body = parse(SinglePlayerRunReport, request.body, "run report");
    const roundsToWin = row.rounds_to_win ?? SINGLE_PLAYER_ROUNDS_TO_WIN[(row.single_player_mode as SinglePlayerMode | null) ?? "campaign"];
    checkRunReport(body, roundsToWin, clock.now() - Date.parse(row.created_at), ctx.options.gameSpeed);
    const seats = matchSeats(ctx, row.id);
    const human = seats.find((s) => !s.is_bot)!;
    const enemy = seats.find((s) => s.is_bot);
    // The game knows seats, not accounts: slot 0 is the player, every other slot the computer.
    const owner = (slot: number) => (slot === 0 ? human.user_id : COMPUTER_ID);
    const purchases = body.purchases.map((p) => ({ ...p, playerUserId: owner(p.playerSlot) }));
    const rounds = body.rounds.map((r) => ({ ...r, playerStats: r.playerStats?.map((s) => ({ ...s, playerUserId: owner(s.playerSlot) })) }));
    const winner = body.won ? 0 : 1;
    const totalsFor = (slotIsPlayer: boolean): PlayerTotals => {
      const stats = rounds.flatMap((r) => r.playerStats ?? []).filter((s) => (s.playerSlot === 0) === slotIsPlayer);
      const bought = purchases.filter((p) => (p.playerSlot === 0) === slotIsPlayer);
      const sum = (f: (s: (typeof stats)[number]) => number) => stats.reduce((a, s) => a + f(s), 0);
      return {
        kills: sum((s) => s.kills),
        deaths: sum((s) => s.deaths),
        damageDealt: sum((s) => s.damageDealt),
        damageTaken: sum((s) => s.damageTaken),
        unitsSpawned: sum((s) => s.unitsSpawned),
        purchases: bought.length,
        goldSpent: slotIsPlayer ? body.goldSpent : bought.reduce((a, p) => a + Math.max(0, Number(p.cost ?? 0)), 0),
        finalGold: slotIsPlayer ? body.finalGold : 0,
      };
    };
    const report: MatchReport = {
      players: seats.map((s) => ({ userId: s.user_id, displayName: s.display_name, team: s.team, factionId: s.faction_id, totals: totalsFor(!s.is_bot) })),
      finalScore: body.finalScore,
      winnerTeam: winner,
      durationSeconds: body.durationSeconds,
      rounds,
    };
    const completedAt = clock.iso();
    db.transaction(() => {
      const payout = applyOutcome(ctx, human.user_id, {
        won: body.won,
        ranked: false,
        tutorialWon: body.won && row.single_player_mode === "tutorial",
        crowns: body.won ? CROWNS.runWin : CROWNS.runLoss,
      });
      recordPayout(ctx, row.id, human.user_id, payout);
      db.prepare("UPDATE matches SET status = 'completed', winner_team = ?, report = ?, completed_at = ? WHERE id = ?").run(winner, JSON.stringify(report), completedAt, row.id);
      db.prepare(
        `INSERT INTO single_player_runs (id, match_id, user_id, mode, player_faction_id, enemy_faction_id, won, furthest_round, gold_spent, final_gold,
           duration_seconds, final_score, rounds, purchases, map_id, completed_at, paid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      ).run(
        newId("run"),
        row.id,
        human.user_id,
        row.single_player_mode ?? "campaign",
        human.faction_id,
        enemy?.faction_id ?? null,
        +body.won,
        body.furthestRound,
        body.goldSpent,
        body.finalGold,
        body.durationSeconds,
        JSON.stringify(body.finalScore),
        JSON.stringify(rounds),
        JSON.stringify(purchases),
        body.mapId ?? row.map_id,
        completedAt,
        +payout.paid,
      );
    })();
    return { matchId: row.id, status: "completed" };
  });

  app.get("/single-player/matches/history", async (request): Promise<SinglePlayerRun[]> => {
    const user = requireUser(ctx, request);
    const q = parse(SinglePlayerHistoryQuery, request.query, "query");
    if (q.matchId) takeRecordRead(user.id);
    const where: string[] = [];
    const args: (string | number)[] = [];
    if (q.mode) (where.push("r.mode = ?"), args.push(q.mode));
    if (q.matchId) (where.push("r.match_id = ?"), args.push(q.matchId));
    // Without a named run or player, the history is the caller's own.
    const userId = q.userId ?? (q.matchId ? undefined : user.id);
    if (userId) (where.push("r.user_id = ?"), args.push(userId));
    // A list answers summaries; only a request naming its run reads that run's rounds and purchases,
    // so no answer holds more than one full report.
    const columns = q.matchId ? "r.*" : `r.${SUMMARY_COLUMNS.join(", r.")}`;
    const rows = db
      .prepare(
        `SELECT ${columns}, u.display_name FROM single_player_runs r JOIN users u ON u.id = r.user_id
         ${where.length ? `WHERE ${where.join(" AND ")}` : ""} ORDER BY r.completed_at DESC, r.id LIMIT ?`,
      )
      .all(...args, q.matchId ? 1 : q.limit) as RunRow[];
    return rows.map(runView);
  });

  app.get("/single-player/ladders", async (request): Promise<SinglePlayerLadderEntry[]> => {
    optionalUser(ctx, request);
    const q = parse(SinglePlayerLadderQuery, request.query, "query");
    // Each player's best run: furthest round, then a clear, then the least gold spent.
    const rows = db
      .prepare(
        `SELECT * FROM (
           SELECT r.match_id, r.user_id, u.display_name, r.furthest_round, r.gold_spent,
             ROW_NUMBER() OVER (PARTITION BY r.user_id ORDER BY r.furthest_round DESC, r.won DESC, r.gold_spent ASC, r.completed_at ASC) AS best
           FROM single_player_runs r JOIN users u ON u.id = r.user_id WHERE r.mode = ?)
         WHERE best = 1 ORDER BY furthest_round DESC, gold_spent ASC, display_name LIMIT ?`,
      )
      .all(q.mode, q.limit) as { match_id: string; user_id: string; display_name: string; furthest_round: number; gold_spent: number }[];
    return rows.map((r, i) => ({ rank: i + 1, matchId: r.match_id, userId: r.user_id, displayName: r.display_name, bestRound: r.furthest_round, goldSpent: r.gold_spent }));
  });
}

interface RunRow {
  id: string;
  match_id: string;
  user_id: string;
  display_name: string;
  mode: string;
  player_faction_id: string;
  enemy_faction_id: string | null;
  won: number;
  furthest_round: number;
  gold_spent: number;
  final_gold: number;
  duration_seconds: number | null;
  final_score: string | null;
  rounds?: string;
  purchases?: string;
  map_id: string;
  completed_at: string;
}

const SUMMARY_COLUMNS = [
  "id",
  "match_id",
  "user_id",
  "mode",
  "player_faction_id",
  "enemy_faction_id",
  "won",
  "furthest_round",
  "gold_spent",
  "final_gold",
  "duration_seconds",
  "final_score",
  "map_id",
  "completed_at",
];

function runView(r: RunRow): SinglePlayerRun {
  return {
    id: r.id,
    matchId: r.match_id,
    mode: r.mode,
    playerUserId: r.user_id,
    playerDisplayName: r.display_name,
    playerFactionId: r.player_faction_id,
    enemyFactionId: r.enemy_faction_id,
    won: r.won === 1,
    furthestRound: r.furthest_round,
    goldSpent: r.gold_spent,
    completedAt: r.completed_at,
    mapId: r.map_id,
    finalScore: r.final_score ? JSON.parse(r.final_score) : null,
    durationSeconds: r.duration_seconds,
    finalGold: r.final_gold,
    ...(r.rounds === undefined ? {} : { rounds: JSON.parse(r.rounds) }),
    ...(r.purchases === undefined ? {} : { purchases: JSON.parse(r.purchases) }),
  };
}

function zeroTotals(): PlayerTotals {
  return { kills: 0, deaths: 0, damageDealt: 0, damageTaken: 0, unitsSpawned: 0, purchases: 0, goldSpent: 0, finalGold: 0 };
}

export { HttpError };
