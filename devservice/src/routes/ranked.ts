import type { FastifyInstance } from "fastify";
import {
  RANKED_QUEUE_IDS,
  type LaunchTokenResult,
  type LaunchTokensResult,
  type RankedJoinResult,
  type RankedLadderEntry,
  type RankedMatch,
  type RankedQueueId,
  type RankedSession,
  type RankedTicket,
} from "@korva/contracts";
import { EmptyBody, RankedFactionRequest, RankedLadderQuery } from "@korva/contracts/schemas";
import { requireUser, type Ctx, type UserRow } from "../context.js";
import { conflict, forbidden, notFound, parse } from "../errors.js";
import { createMatch, issueLaunchToken, type SeatRow } from "../matches.js";
import { buildProfile, factionAccessible, factionRow, listFactions } from "../profile.js";
import { newId } from "../util.js";

const PLAYERS_PER_TEAM: Record<RankedQueueId, number> = { ranked_1v1_solo: 1, ranked_3v3_solo: 3, ranked_3v3_team: 3 };
const CANCELED_VISIBLE_MS = 15_000;
const START_ELO = 1000;
const K = 32;
const BOT_NAMES = ["Sentinel", "Warden", "Marauder", "Tactician", "Vanguard", "Reaver"];
const BOT_FACTIONS = ["undead", "orcs", "high-elves", "western-kingdoms", "tidescale", "dwarves"];
const OPEN_STATUSES = ["accepting", "faction_select", "launch_ready"];

interface RankedRow {
  id: string;
  queue_id: string;
  status: string;
  map_id: string;
  accept_expires_at: string;
  faction_select_expires_at: string;
  match_id: string | null;
  cancel_reason: string | null;
  created_at: string;
  ended_at: string | null;
}
interface RankedPlayerRow {
  user_id: string;
  display_name: string;
  team: number;
  is_bot: number;
  elo: number;
  accepted: number;
  faction_id: string | null;
}

function ratingOf(ctx: Ctx, userId: string, queueId: string): number {
  const row = ctx.db.prepare("SELECT elo, adjusted_elo FROM ratings WHERE user_id = ? AND queue_id = ?").get(userId, queueId) as
    | { elo: number; adjusted_elo: number }
    | undefined;
  if (!row) return START_ELO;
  return queueId === "ranked_1v1_solo" ? row.elo : row.adjusted_elo;
}

function players(ctx: Ctx, rankedId: string): RankedPlayerRow[] {
  return ctx.db.prepare("SELECT * FROM ranked_match_players WHERE ranked_match_id = ? ORDER BY seq").all(rankedId) as RankedPlayerRow[];
}

function view(ctx: Ctx, row: RankedRow): RankedMatch {
  const seated = players(ctx, row.id);
  const team = (t: number) => seated.filter((p) => p.team === t).map((p) => ({ userId: p.user_id, displayName: p.display_name, isBot: p.is_bot === 1, elo: Math.round(p.elo) }));
  return {
    id: row.id,
    queueId: row.queue_id,
    status: row.status,
    teamA: team(0),
    teamB: team(1),
    acceptedUserIds: seated.filter((p) => p.accepted).map((p) => p.user_id),
    factionSelections: Object.fromEntries(seated.filter((p) => p.faction_id).map((p) => [p.user_id, p.faction_id!])),
    acceptExpiresAt: row.accept_expires_at,
    factionSelectExpiresAt: row.faction_select_expires_at,
    matchId: row.match_id,
    cancelReason: row.cancel_reason,
  };
}

/** Moves queues and found matches forward to the current time; every ranked request runs it first. */
export function advanceRanked(ctx: Ctx): void {
  const { db, clock, options } = ctx;
  const now = clock.now();
  db.transaction(() => {
    for (const queueId of RANKED_QUEUE_IDS) {
      const needed = PLAYERS_PER_TEAM[queueId] * 2;
      for (;;) {
        const tickets = db.prepare("SELECT * FROM ranked_tickets WHERE queue_id = ? ORDER BY queued_at, id").all(queueId) as {
          id: string;
          user_id: string;
          queued_at: string;
          average_elo: number;
        }[];
        if (tickets.length === 0) break;
        const humans = tickets.slice(0, needed);
        if (humans.length < needed && now - Date.parse(humans[0]!.queued_at) < options.rankedFillMs) break;
        formMatch(ctx, queueId, humans, needed);
      }
    }
    const open = db.prepare(`SELECT * FROM ranked_matches WHERE status IN ('accepting', 'faction_select')`).all() as RankedRow[];
    for (const row of open) {
      const seated = players(ctx, row.id).filter((p) => !p.is_bot);
      if (row.status === "accepting") {
        if (seated.every((p) => p.accepted)) {
          db.prepare("UPDATE ranked_matches SET status = 'faction_select', faction_select_expires_at = ? WHERE id = ?").run(clock.iso(options.factionWindowMs), row.id);
          row.status = "faction_select";
          row.faction_select_expires_at = clock.iso(options.factionWindowMs);
        } else if (Date.parse(row.accept_expires_at) <= now) {
          cancel(ctx, row.id, "Not every player accepted in time");
          continue;
        }
      }
      if (row.status === "faction_select") {
        if (seated.every((p) => p.faction_id)) launchReady(ctx, row);
        else if (Date.parse(row.faction_select_expires_at) <= now) cancel(ctx, row.id, "Not every player locked a faction in time");
      }
    }
  })();
}

function formMatch(ctx: Ctx, queueId: RankedQueueId, humans: { id: string; user_id: string; average_elo: number }[], needed: number): void {
  const { db, clock, options } = ctx;
  const id = newId("ranked");
  db.prepare(
    `INSERT INTO ranked_matches (id, queue_id, status, map_id, accept_expires_at, faction_select_expires_at, created_at)
     VALUES (?, ?, 'accepting', 'ranked-korva', ?, ?, ?)`,
  ).run(id, queueId, clock.iso(options.acceptWindowMs), clock.iso(options.acceptWindowMs + options.factionWindowMs), clock.iso());
  const insert = db.prepare(
    "INSERT INTO ranked_match_players (ranked_match_id, user_id, seq, display_name, team, is_bot, elo, accepted, faction_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
  );
  const average = humans.reduce((a, h) => a + h.average_elo, 0) / humans.length;
  for (let seq = 0; seq < needed; seq++) {
    const team = seq % 2;
    const human = humans[seq];
    if (human) {
      const name = (db.prepare("SELECT display_name FROM users WHERE id = ?").get(human.user_id) as { display_name: string }).display_name;
      insert.run(id, human.user_id, seq, name, team, 0, human.average_elo, 0, null);
      db.prepare("DELETE FROM ranked_tickets WHERE id = ?").run(human.id);
    } else {
      // Computer opponents accept and pick at once.
      insert.run(id, `bot-${id}-${seq}`, seq, `${BOT_NAMES[seq % BOT_NAMES.length]} (computer)`, team, 1, Math.round(average), 1, BOT_FACTIONS[seq % BOT_FACTIONS.length]);
    }
  }
}

function cancel(ctx: Ctx, rankedId: string, reason: string): void {
  ctx.db.prepare("UPDATE ranked_matches SET status = 'canceled', cancel_reason = ?, ended_at = ? WHERE id = ?").run(reason, ctx.clock.iso(), rankedId);
}

function launchReady(ctx: Ctx, row: RankedRow): void {
  const seated = players(ctx, row.id);
  const firstHuman = seated.find((p) => !p.is_bot)?.user_id;
  const matchId = createMatch(ctx, {
    kind: "ranked",
    mapId: row.map_id,
    serverEndpoint: ctx.options.gameServer,
    rankedMatchId: row.id,
    queueId: row.queue_id,
    seats: seated.map((p) => ({
      userId: p.user_id,
      displayName: p.display_name,
      team: p.team,
      factionId: p.faction_id!,
      role: p.user_id === firstHuman ? "host" : p.is_bot ? "computer" : "client",
      isBot: p.is_bot === 1,
    })),
  });
  ctx.db.prepare("UPDATE ranked_matches SET status = 'launch_ready', match_id = ? WHERE id = ?").run(matchId, row.id);
}

/** Ends a ranked match without touching anyone's rating. */
export function closeRankedMatch(ctx: Ctx, rankedId: string): void {
  ctx.db.prepare("UPDATE ranked_matches SET status = 'completed', ended_at = ? WHERE id = ?").run(ctx.clock.iso(), rankedId);
}

/** Ratings after a reported ranked match between humans only: Elo against the other team's average. */
export function settleRankedMatch(ctx: Ctx, rankedId: string, queueId: string, seats: SeatRow[], winner: number | null): void {
  const { db } = ctx;
  closeRankedMatch(ctx, rankedId);
  const elo = new Map(players(ctx, rankedId).map((p) => [p.user_id, p.elo]));
  const teamAverage = (team: number) => {
    const values = seats.filter((s) => s.team === team).map((s) => elo.get(s.user_id) ?? START_ELO);
    return values.reduce((a, v) => a + v, 0) / Math.max(values.length, 1);
  };
  for (const seat of seats) {
    if (seat.is_bot) continue;
    db.prepare("INSERT OR IGNORE INTO ratings (user_id, queue_id, elo, adjusted_elo, wins, losses) VALUES (?, ?, ?, ?, 0, 0)").run(seat.user_id, queueId, START_ELO, START_ELO);
    const current = db.prepare("SELECT elo, adjusted_elo FROM ratings WHERE user_id = ? AND queue_id = ?").get(seat.user_id, queueId) as { elo: number; adjusted_elo: number };
    const score = winner === null ? 0.5 : winner === seat.team ? 1 : 0;
    const opponents = teamAverage(1 - seat.team);
    const delta = Math.round(K * (score - 1 / (1 + 10 ** ((opponents - current.elo) / 400))));
    const adjustedDelta = Math.round(K * (score - 1 / (1 + 10 ** ((opponents - teamAverage(seat.team)) / 400))));
    db.prepare(
      `UPDATE ratings SET elo = elo + ?, adjusted_elo = adjusted_elo + ?, last_delta = ?, last_adjusted_delta = ?,
         wins = wins + ?, losses = losses + ? WHERE user_id = ? AND queue_id = ?`,
    ).run(delta, adjustedDelta, delta, adjustedDelta, +(score === 1), +(score === 0), seat.user_id, queueId);
    db.prepare("UPDATE match_players SET rating_delta = ?, adjusted_rating_delta = ? WHERE match_id = ? AND user_id = ?").run(delta, adjustedDelta, seat.match_id, seat.user_id);
  }
}

export function registerRankedRoutes(app: FastifyInstance, ctx: Ctx): void {
  const { db, clock } = ctx;

  const ticketView = (userId: string): RankedTicket | null => {
    const t = db.prepare("SELECT * FROM ranked_tickets WHERE user_id = ?").get(userId) as
      | { id: string; queue_id: string; queued_at: string; average_elo: number }
      | undefined;
    return t ? { id: t.id, queueId: t.queue_id, queuedAt: t.queued_at, averageElo: Math.round(t.average_elo) } : null;
  };
  /** The player's current ranked match: an open one, or one canceled moments ago so the reason can be read. */
  const currentMatch = (userId: string): RankedRow | undefined =>
    db
      .prepare(
        `SELECT r.* FROM ranked_matches r JOIN ranked_match_players p ON p.ranked_match_id = r.id AND p.user_id = ?
         WHERE r.status IN ('accepting', 'faction_select', 'launch_ready') OR (r.status = 'canceled' AND r.ended_at > ?)
         ORDER BY r.created_at DESC LIMIT 1`,
      )
      .get(userId, clock.iso(-CANCELED_VISIBLE_MS)) as RankedRow | undefined;
  const session = (userId: string): RankedSession => {
    const ticket = ticketView(userId);
    const match = currentMatch(userId);
    // A new search replaces the notice of a canceled match.
    const shown = match && !(ticket && match.status === "canceled") ? view(ctx, match) : null;
    return { ticket, match: shown };
  };
  const memberMatch = (user: UserRow, id: string): RankedRow => {
    advanceRanked(ctx);
    const row = db.prepare("SELECT * FROM ranked_matches WHERE id = ?").get(id) as RankedRow | undefined;
    if (!row || !db.prepare("SELECT 1 FROM ranked_match_players WHERE ranked_match_id = ? AND user_id = ?").get(id, user.id)) throw notFound("Unknown ranked match");
    return row;
  };

  app.post<{ Params: { queueId: string } }>("/ranked/queues/:queueId/join", async (request): Promise<RankedJoinResult> => {
    const user = requireUser(ctx, request);
    parse(EmptyBody, request.body);
    const queueId = request.params.queueId as RankedQueueId;
    if (!RANKED_QUEUE_IDS.includes(queueId)) throw notFound("Unknown ranked queue");
    const unlock = buildProfile(ctx, user).progression.unlocks.ranked[queueId];
    if (!unlock?.unlocked) throw forbidden(unlock?.reason ?? "Ranked play is locked");
    advanceRanked(ctx);
    if (ticketView(user.id)) throw conflict("You are already queued");
    const current = currentMatch(user.id);
    if (current && OPEN_STATUSES.includes(current.status)) throw conflict("You are already in a ranked match");
    db.prepare("INSERT INTO ranked_tickets (id, user_id, queue_id, queued_at, average_elo) VALUES (?, ?, ?, ?, ?)").run(
      newId("ticket"),
      user.id,
      queueId,
      clock.iso(),
      ratingOf(ctx, user.id, queueId),
    );
    advanceRanked(ctx);
    const found = currentMatch(user.id);
    if (found && OPEN_STATUSES.includes(found.status)) return view(ctx, found);
    return ticketView(user.id)!;
  });

  app.get("/ranked/session", async (request): Promise<RankedSession> => {
    const user = requireUser(ctx, request);
    advanceRanked(ctx);
    return session(user.id);
  });

  app.post("/ranked/queue/leave", async (request): Promise<RankedSession> => {
    const user = requireUser(ctx, request);
    advanceRanked(ctx);
    db.transaction(() => {
      db.prepare("DELETE FROM ranked_tickets WHERE user_id = ?").run(user.id);
      const current = currentMatch(user.id);
      if (current && (current.status === "accepting" || current.status === "faction_select")) cancel(ctx, current.id, `${user.display_name} left the match`);
    })();
    return session(user.id);
  });

  app.post<{ Params: { id: string } }>("/ranked/matches/:id/accept", async (request): Promise<RankedMatch> => {
    const user = requireUser(ctx, request);
    const row = memberMatch(user, request.params.id);
    if (row.status !== "accepting") throw conflict("This match is not waiting for acceptance");
    db.prepare("UPDATE ranked_match_players SET accepted = 1 WHERE ranked_match_id = ? AND user_id = ?").run(row.id, user.id);
    advanceRanked(ctx);
    return view(ctx, memberMatch(user, row.id));
  });

  app.post<{ Params: { id: string } }>("/ranked/matches/:id/faction", async (request): Promise<RankedMatch> => {
    const user = requireUser(ctx, request);
    const body = parse(RankedFactionRequest, request.body);
    const row = memberMatch(user, request.params.id);
    if (row.status !== "faction_select") throw conflict("This match is not in faction select");
    if (!factionRow(ctx, body.factionId)) throw notFound("Unknown faction");
    if (!factionAccessible(ctx, user.id, body.factionId)) throw forbidden("You have not unlocked this faction");
    const mine = players(ctx, row.id).find((p) => p.user_id === user.id)!;
    if (mine.faction_id) throw conflict("Your faction is already locked");
    db.prepare("UPDATE ranked_match_players SET faction_id = ? WHERE ranked_match_id = ? AND user_id = ?").run(body.factionId, row.id, user.id);
    advanceRanked(ctx);
    return view(ctx, memberMatch(user, row.id));
  });

  app.post<{ Params: { id: string } }>("/ranked/matches/:id/launch", async (request): Promise<LaunchTokensResult> => {
    const user = requireUser(ctx, request);
    const row = memberMatch(user, request.params.id);
    if (row.status !== "launch_ready" || !row.match_id) throw conflict("This match is not ready to launch");
    return { matchId: row.match_id, launchTokens: [issueLaunchToken(ctx, row.match_id, user.id)] };
  });

  app.get<{ Params: { id: string } }>("/ranked/matches/:id/launch", async (request): Promise<LaunchTokenResult> => {
    const user = requireUser(ctx, request);
    const row = memberMatch(user, request.params.id);
    if (row.status !== "launch_ready" || !row.match_id) throw conflict("This match is not ready to launch");
    return { launchToken: issueLaunchToken(ctx, row.match_id, user.id) };
  });

  app.get<{ Params: { queueId: string } }>("/ranked/ladders/:queueId", async (request): Promise<RankedLadderEntry[]> => {
    const queueId = request.params.queueId as RankedQueueId;
    if (!RANKED_QUEUE_IDS.includes(queueId)) throw notFound("Unknown ranked queue");
    const q = parse(RankedLadderQuery, request.query, "query");
    const column = q.adjusted === "1" || q.adjusted === "true" ? "adjusted_elo" : "elo";
    const rows = db
      .prepare(`SELECT r.user_id, u.display_name, r.${column} AS value FROM ratings r JOIN users u ON u.id = r.user_id WHERE r.queue_id = ? ORDER BY value DESC, u.display_name LIMIT ?`)
      .all(queueId, q.limit) as { user_id: string; display_name: string; value: number }[];
    return rows.map((r, i) => ({ rank: i + 1, userId: r.user_id, displayName: r.display_name, ladderElo: Math.round(r.value) }));
  });
}

export { listFactions };
