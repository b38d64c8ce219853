import type { FastifyRequest } from "fastify";
import type { Db } from "./db.js";
import { unauthorized } from "./errors.js";
import { sha256Hex, type Clock } from "./util.js";

export interface ServiceOptions {
  port: number;
  dataDir: string;
  reset: boolean;
  repoRoot: string;
  gameBinary: string;
  gameVersion: string;
  launcherVersion: string;
  /** The Windows installer offered to windows-* targets as the launcher update; none when absent. */
  launcherInstaller?: string;
  chunkSize: number;
  primaryFormat: "zip" | "tar.gz";
  allowedOrigins: string[];
  devOrigins: boolean;
  keysDir: string;
  demoPassword: string;
  rankedFillMs: number;
  acceptWindowMs: number;
  factionWindowMs: number;
  gameServer: string;
  cashPurchases: boolean;
  matchTimeoutMs: number;
  /** How many times faster than real time games may report to have played; 0: reported times are not held to the clock. */
  gameSpeed: number;
  publicUrl?: string;
  quiet: boolean;
}

export interface Ctx {
  db: Db;
  clock: Clock;
  options: ServiceOptions;
  /** http://host:port of this service as clients reach it; known once listening. */
  origin(): string;
}

export interface UserRow {
  id: string;
  email: string | null;
  display_name: string;
  password_hash: string | null;
  auth_providers: string;
  soft_currency: number;
  tutorial_dismissed: number;
  tutorial_completed: number;
  games_played: number;
  games_won: number;
  presence: string;
  is_bot: number;
}

function bearer(request: FastifyRequest): string | null {
  const header = request.headers.authorization;
  if (!header) return null;
  const match = /^Bearer\s+(\S+)$/i.exec(header);
  return match ? match[1]! : null;
}

/** The signed-in player of a request, or a 401. */
export function requireUser(ctx: Ctx, request: FastifyRequest): UserRow {
  const user = optionalUser(ctx, request);
  if (!user) throw unauthorized(bearer(request) ? "Session expired. Sign in again." : "Sign in required");
  return user;
}

/** A session lives this long after its last use. */
export const SESSION_TTL_MS = 30 * 24 * 60 * 60_000;
/** Use moves the expiry forward at most this often, so polling does not write on every request. */
const SESSION_REFRESH_MS = 60 * 60_000;

export function optionalUser(ctx: Ctx, request: FastifyRequest): UserRow | null {
  const token = bearer(request);
  if (!token) return null;
  const hash = sha256Hex(token);
  const row = ctx.db
    .prepare(
      "SELECT users.*, sessions.expires_at AS session_expires_at FROM sessions JOIN users ON users.id = sessions.user_id WHERE sessions.token_hash = ? AND sessions.expires_at > ?",
    )
    .get(hash, ctx.clock.iso()) as (UserRow & { session_expires_at?: string }) | undefined;
  if (!row) return null;
  if (Date.parse(row.session_expires_at!) < ctx.clock.now() + SESSION_TTL_MS - SESSION_REFRESH_MS) {
    ctx.db.prepare("UPDATE sessions SET expires_at = ? WHERE token_hash = ?").run(ctx.clock.iso(SESSION_TTL_MS), hash);
  }
  delete row.session_expires_at;
  return row;
}

/** Ends the request's session; answers whether there was one. */
export function revokeSession(ctx: Ctx, request: FastifyRequest): boolean {
  const token = bearer(request);
  return !!token && ctx.db.prepare("DELETE FROM sessions WHERE token_hash = ?").run(sha256Hex(token)).changes > 0;
}

/** The match a launch token was issued for, with whether that match still runs; null when the bearer is no launch token. */
export function launchTokenMatch(ctx: Ctx, request: FastifyRequest): { matchId: string; userId: string; running: boolean } | null {
  const token = bearer(request);
  if (!token) return null;
  const row = ctx.db
    .prepare("SELECT t.match_id, t.user_id, m.status FROM launch_tokens t JOIN matches m ON m.id = t.match_id WHERE t.token_hash = ?")
    .get(sha256Hex(token)) as { match_id: string; user_id: string; status: string } | undefined;
  return row ? { matchId: row.match_id, userId: row.user_id, running: row.status === "running" } : null;
}

export function getUser(ctx: Ctx, id: string): UserRow | undefined {
  return ctx.db.prepare("SELECT * FROM users WHERE id = ?").get(id) as UserRow | undefined;
}
