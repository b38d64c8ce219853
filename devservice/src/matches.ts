import crypto from "node:crypto";
import type { LaunchToken, MatchParticipant, MatchRecord, MatchReport, MatchRewards, PlayedMatch, PlayedMatchesQuery, Team } from "@korva/contracts";
import type { Ctx } from "./context.js";
import { badRequest, conflict, notFound } from "./errors.js";
import { matchFactionsText } from "./profile.js";
import { newId, sha256Hex } from "./util.js";

// The key seat tokens are derived with; new at every start, so no token can be worked out from the database.
const seatTokenKey = crypto.randomBytes(32);

export interface SeatSpec {
  userId: string;
  displayName: string;
  team: number;
  factionId: string;
  role: string;
  isBot?: boolean;
}

export interface MatchSpec {
  kind: "lobby" | "ranked" | "singleplayer";
  mapId: string;
  serverEndpoint: string;
  seats: SeatSpec[];
  singlePlayerMode?: string;
  roundsToWin?: number;
  lobbyId?: string;
  rankedMatchId?: string;
  queueId?: string;
}

interface MatchRow {
  id: string;
  kind: string;
  status: string;
  map_id: string;
  single_player_mode: string | null;
  rounds_to_win: number | null;
  winner_team: number | null;
  lobby_id: string | null;
  ranked_match_id: string | null;
  queue_id: string | null;
  report: string | null;
  created_at: string;
  completed_at: string | null;
}

export interface SeatRow {
  match_id: string;
  user_id: string;
  display_name: string;
  team: number;
  faction_id: string;
  role: string;
  server_endpoint: string;
  match_factions: string;
  is_bot: number;
  crowns_earned: number | null;
  quest_rewards: string | null;
  rating_delta: number | null;
  adjusted_rating_delta: number | null;
}

/** Abandoned matches one sweep closes at most; a backlog is worked off over the next requests. */
export const SWEEP_BATCH = 50;

/**
 * Closes matches whose game never reported, so their lobbies stop asking to be launched:
 * they complete without a winner or report, and pay nothing. Each call closes the oldest few only,
 * so no single request carries a large backlog.
 */
export function closeAbandonedMatches(ctx: Ctx): void {
  const cutoff = new Date(ctx.clock.now() - ctx.options.matchTimeoutMs).toISOString();
  const stale = ctx.db
    .prepare("SELECT id, lobby_id, ranked_match_id FROM matches WHERE status = 'running' AND created_at < ? ORDER BY created_at LIMIT ?")
    .all(cutoff, SWEEP_BATCH) as {
    id: string;
    lobby_id: string | null;
    ranked_match_id: string | null;
  }[];
  if (stale.length === 0) return;
  ctx.db.transaction(() => {
    for (const m of stale) {
      ctx.db.prepare("UPDATE matches SET status = 'completed', completed_at = ? WHERE id = ?").run(ctx.clock.iso(), m.id);
      if (m.lobby_id) ctx.db.prepare("UPDATE lobbies SET status = 'completed' WHERE id = ?").run(m.lobby_id);
      if (m.ranked_match_id) ctx.db.prepare("UPDATE ranked_matches SET status = 'completed', ended_at = ? WHERE id = ?").run(ctx.clock.iso(), m.ranked_match_id);
      for (const seat of matchSeats(ctx, m.id)) ctx.db.prepare("UPDATE users SET presence = 'online' WHERE id = ? AND presence = 'in_match'").run(seat.user_id);
    }
  })();
}

/** Creates a running match with its seats; call inside a transaction. */
export function createMatch(ctx: Ctx, spec: MatchSpec): string {
  const id = newId("match");
  ctx.db
    .prepare(
      `INSERT INTO matches (id, kind, status, map_id, single_player_mode, rounds_to_win, lobby_id, ranked_match_id, queue_id, created_at)
       VALUES (?, ?, 'running', ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(id, spec.kind, spec.mapId, spec.singlePlayerMode ?? null, spec.roundsToWin ?? null, spec.lobbyId ?? null, spec.rankedMatchId ?? null, spec.queueId ?? null, ctx.clock.iso());
  const ordered = [...spec.seats].sort((a, b) => a.team - b.team);
  const factions = matchFactionsText(ctx, ordered.map((s) => s.factionId));
  const seat = ctx.db.prepare(
    `INSERT INTO match_players (match_id, user_id, seq, display_name, team, faction_id, role, server_endpoint, match_factions, is_bot)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  );
  ordered.forEach((s, i) => seat.run(id, s.userId, i, s.displayName, s.team, s.factionId, s.role, spec.serverEndpoint, factions, s.isBot ? 1 : 0));
  for (const s of ordered) if (!s.isBot) ctx.db.prepare("UPDATE users SET presence = 'in_match' WHERE id = ?").run(s.userId);
  return id;
}

/**
 * The credential of one seat: the same token on every fetch while the service runs, so fetching never
 * piles up tokens. It is derived from the seat rather than kept, so the database holds only its hash.
 * It is honoured while its match runs and ends with it.
 */
export function issueLaunchToken(ctx: Ctx, matchId: string, userId: string): LaunchToken {
  const seat = ctx.db.prepare("SELECT * FROM match_players WHERE match_id = ? AND user_id = ?").get(matchId, userId) as SeatRow | undefined;
  if (!seat) throw notFound("No seat for this player in the match");
  if (matchRow(ctx, matchId)?.status !== "running") throw conflict("This match has ended");
  const token = crypto.createHmac("sha256", seatTokenKey).update(`${matchId}\n${userId}`).digest("base64url");
  ctx.db
    .prepare("INSERT OR IGNORE INTO launch_tokens (token_hash, match_id, user_id, created_at) VALUES (?, ?, ?, ?)")
    .run(sha256Hex(token), matchId, userId, ctx.clock.iso());
  return {
    userId,
    matchId,
    token,
    role: seat.role,
    serverEndpoint: seat.server_endpoint,
    team: seat.team,
    factionId: seat.faction_id,
    matchFactions: seat.match_factions,
    displayName: seat.display_name,
  };
}

export function matchSeats(ctx: Ctx, matchId: string): SeatRow[] {
  return ctx.db.prepare("SELECT * FROM match_players WHERE match_id = ? ORDER BY seq").all(matchId) as SeatRow[];
}

export function matchRow(ctx: Ctx, matchId: string): MatchRow | undefined {
  return ctx.db.prepare("SELECT * FROM matches WHERE id = ?").get(matchId) as MatchRow | undefined;
}

/** What the match paid this seat, once it was paid; a match closed without a report paid nothing. */
function seatRewards(seat: SeatRow | undefined, queueId: string | null): MatchRewards | null {
  if (!seat || seat.crowns_earned === null) return null;
  return {
    crownsEarned: seat.crowns_earned,
    questRewards: seat.quest_rewards ? (JSON.parse(seat.quest_rewards) as MatchRewards["questRewards"]) : [],
    ratingChange: queueId && seat.rating_delta !== null ? { queueId, elo: seat.rating_delta, adjustedElo: seat.adjusted_rating_delta ?? 0 } : null,
  };
}

function participantsOf(seats: SeatRow[]): MatchParticipant[] {
  return seats.map((s) => ({ userId: s.user_id, displayName: s.display_name, team: s.team, factionId: s.faction_id }));
}

/** The match as players read it; with `viewerId`, what it paid that player. */
export function matchRecord(ctx: Ctx, matchId: string, viewerId?: string): MatchRecord {
  const row = matchRow(ctx, matchId);
  if (!row) throw notFound("Unknown match");
  const seats = matchSeats(ctx, matchId);
  return {
    id: row.id,
    status: row.status,
    kind: row.kind,
    singlePlayerMode: (row.single_player_mode as MatchRecord["singlePlayerMode"]) ?? null,
    winnerTeam: row.winner_team === null ? null : (row.winner_team as Team),
    mapId: row.map_id,
    participants: participantsOf(seats),
    report: row.report ? (JSON.parse(row.report) as MatchReport) : null,
    createdAt: row.created_at,
    completedAt: row.completed_at,
    lobbyId: row.lobby_id,
    rankedMatchId: row.ranked_match_id,
    queueId: row.queue_id,
    rewards: viewerId ? seatRewards(seats.find((s) => s.user_id === viewerId), row.queue_id) : null,
  };
}

/**
 * The player's own completed lobby and ranked matches, newest first, one page after the match `before`.
 * Entries carry the final score and length but not the rounds, so a page of 100 stays a few dozen KiB.
 */
export function playedMatches(ctx: Ctx, userId: string, q: PlayedMatchesQuery): PlayedMatch[] {
  const kinds = q.kind ? [q.kind] : ["lobby", "ranked"];
  const mine = `m.status = 'completed' AND m.kind IN (${kinds.map(() => "?").join(", ")})
    AND EXISTS (SELECT 1 FROM match_players p WHERE p.match_id = m.id AND p.user_id = ?)`;
  const args: (string | number)[] = [...kinds, userId];
  let after = "";
  if (q.before) {
    const cursor = ctx.db.prepare(`SELECT m.completed_at, m.id FROM matches m WHERE m.id = ? AND ${mine}`).get(q.before, ...args) as
      | { completed_at: string; id: string }
      | undefined;
    if (!cursor) throw badRequest("Invalid query: before: not one of your completed matches");
    after = "AND (m.completed_at < ? OR (m.completed_at = ? AND m.id < ?))";
    args.push(cursor.completed_at, cursor.completed_at, cursor.id);
  }
  const rows = ctx.db
    .prepare(`SELECT m.* FROM matches m WHERE ${mine} ${after} ORDER BY m.completed_at DESC, m.id DESC LIMIT ?`)
    .all(...args, q.limit) as MatchRow[];
  return rows.map((row) => {
    const seats = matchSeats(ctx, row.id);
    const report = row.report ? (JSON.parse(row.report) as MatchReport) : null;
    return {
      id: row.id,
      status: row.status,
      kind: row.kind,
      winnerTeam: row.winner_team === null ? null : (row.winner_team as Team),
      mapId: row.map_id,
      participants: participantsOf(seats),
      createdAt: row.created_at,
      completedAt: row.completed_at!,
      lobbyId: row.lobby_id,
      rankedMatchId: row.ranked_match_id,
      queueId: row.queue_id,
      rewards: seatRewards(seats.find((s) => s.user_id === userId), row.queue_id),
      finalScore: report?.finalScore ?? null,
      durationSeconds: report?.durationSeconds ?? null,
    };
  });
}
