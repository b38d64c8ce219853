import crypto from "node:crypto";
import type { FastifyInstance } from "fastify";
import type {
  AuthResult,
  AuthUser,
  PlayerProfile,
  RegistrationResult,
  SteamSignInAttempt,
  SteamSignInPoll,
  StorePurchaseResult,
} from "@korva/contracts";
import { ConfirmEmailRequest, EmailLoginRequest, EmptyBody, OnboardingUpdate, RegisterRequest, SteamApprovalForm } from "@korva/contracts/schemas";
import { SESSION_TTL_MS, getUser, optionalUser, requireUser, revokeSession, type Ctx, type UserRow } from "../context.js";
import { HttpError, badRequest, conflict, forbidden, notFound, parse, unauthorized } from "../errors.js";
import { WindowCounter, minutesText, takeAll } from "../limits.js";
import { buildProfile, factionRow, listFactions } from "../profile.js";
import { GLOBAL_THREAD_ID } from "../seed.js";
import { checkPassword, escapeHtml, hashPassword, newId, newSecret, sha256Hex } from "../util.js";

const VERIFICATION_TTL_MS = 15 * 60_000;
/** Wrong codes a verification survives; the last one voids it. */
const CODE_ATTEMPTS = 5;
/** Failed sign-ins allowed per account (from any address), and per address over all accounts, in one window. */
const LOGIN_FAILURES_PER_ACCOUNT = 10;
const LOGIN_FAILURES_PER_ADDRESS = 50;
const LOGIN_WINDOW_MS = 15 * 60_000;
const STEAM_TTL_MS = 10 * 60_000;
/** Registrations one address may start per hour, and all addresses together per minute (each costs a password hash). */
export const REGISTRATIONS_PER_ADDRESS_PER_HOUR = 5;
export const REGISTRATIONS_PER_MINUTE = 60;
const STARTING_CROWNS = 250;

export function authUser(user: UserRow): AuthUser {
  return { id: user.id, displayName: user.display_name, email: user.email, authProviders: JSON.parse(user.auth_providers) as string[] };
}

export function issueSession(ctx: Ctx, userId: string): string {
  const token = newSecret();
  // Expired sessions are dropped whenever a new one begins, so they never pile up.
  ctx.db.prepare("DELETE FROM sessions WHERE expires_at <= ?").run(ctx.clock.iso());
  ctx.db
    .prepare("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)")
    .run(sha256Hex(token), userId, ctx.clock.iso(), ctx.clock.iso(SESSION_TTL_MS));
  ctx.db.prepare("UPDATE users SET presence = 'online' WHERE id = ?").run(userId);
  return token;
}

function createUser(ctx: Ctx, fields: { email: string | null; displayName: string; passwordHash: string | null; providers: string[]; steamId?: string }): UserRow {
  const id = newId("user");
  ctx.db
    .prepare(
      "INSERT INTO users (id, email, display_name, password_hash, auth_providers, steam_id, soft_currency, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
    )
    .run(id, fields.email, fields.displayName, fields.passwordHash, JSON.stringify(fields.providers), fields.steamId ?? null, STARTING_CROWNS, ctx.clock.iso());
  ctx.db.prepare("INSERT OR IGNORE INTO chat_members (thread_id, user_id) VALUES (?, ?)").run(GLOBAL_THREAD_ID, id);
  return getUser(ctx, id)!;
}

export function registerAccountRoutes(app: FastifyInstance, ctx: Ctx): void {
  const { db, clock } = ctx;

  const registrations = {
    address: new WindowCounter(clock, REGISTRATIONS_PER_ADDRESS_PER_HOUR, 60 * 60_000),
    all: new WindowCounter(clock, REGISTRATIONS_PER_MINUTE, 60_000),
  };
  // The answer is the same whether or not the address has an account: only its mailbox learns which (the
  // code confirms nothing for a taken address). The password is hashed either way, so the time tells nothing.
  app.post("/auth/email/register", async (request): Promise<RegistrationResult> => {
    const body = parse(RegisterRequest, request.body);
    takeAll(
      [
        [registrations.address, request.ip],
        [registrations.all, ""],
      ],
      (wait) => `Too many new accounts from here. Try again in ${minutesText(wait)}.`,
    );
    const passwordHash = await hashPassword(body.password);
    const code = String(crypto.randomInt(0, 1_000_000)).padStart(6, "0");
    const id = newId("verify");
    const expiresAt = clock.iso(VERIFICATION_TTL_MS);
    db.transaction(() => {
      // A new registration replaces any code still pending for the address.
      db.prepare("DELETE FROM email_verifications WHERE email = ?").run(body.email);
      db.prepare("INSERT INTO email_verifications (id, email, display_name, password_hash, code_hash, expires_at) VALUES (?, ?, ?, ?, ?, ?)").run(
        id,
        body.email,
        body.displayName,
        passwordHash,
        sha256Hex(code),
        expiresAt,
      );
    })();
    request.log.info({ email: body.email }, "verification code issued");
    return { verificationId: id, expiresAt, devCode: code };
  });

  app.post("/auth/email/confirm", async (request): Promise<AuthResult> => {
    const body = parse(ConfirmEmailRequest, request.body);
    const row = db.prepare("SELECT * FROM email_verifications WHERE id = ?").get(body.verificationId) as
      | { id: string; email: string; display_name: string; password_hash: string; code_hash: string; expires_at: string; attempts: number }
      | undefined;
    if (!row) throw notFound("unknown email verification");
    if (Date.parse(row.expires_at) <= clock.now()) throw new HttpError(410, "email verification expired; request a new code");
    const voided = () => new HttpError(429, "Too many wrong codes: this verification is void. Register again for a new code.");
    if (row.attempts >= CODE_ATTEMPTS) throw voided();
    const given = Buffer.from(sha256Hex(body.code.trim()));
    if (!crypto.timingSafeEqual(given, Buffer.from(row.code_hash))) {
      db.prepare("UPDATE email_verifications SET attempts = attempts + 1 WHERE id = ?").run(row.id);
      if (row.attempts + 1 >= CODE_ATTEMPTS) throw voided();
      throw badRequest("Wrong verification code");
    }
    return db.transaction((): AuthResult => {
      if (db.prepare("SELECT 1 FROM users WHERE email = ?").get(row.email)) throw conflict("An account with this e-mail already exists");
      const user = createUser(ctx, { email: row.email, displayName: row.display_name, passwordHash: row.password_hash, providers: ["email"] });
      db.prepare("DELETE FROM email_verifications WHERE id = ?").run(row.id);
      return { token: issueSession(ctx, user.id), user: authUser(user) };
    })();
  });

  // Every attempt is counted before its password is hashed, so a burst cannot outrun the count; a right
  // password gives its attempt back. A full window refuses even the right password until it ends.
  const failedLogins = {
    account: new WindowCounter(clock, LOGIN_FAILURES_PER_ACCOUNT, LOGIN_WINDOW_MS),
    address: new WindowCounter(clock, LOGIN_FAILURES_PER_ADDRESS, LOGIN_WINDOW_MS),
  };

  app.post("/auth/email/login", async (request): Promise<AuthResult> => {
    const body = parse(EmailLoginRequest, request.body);
    const counted: [WindowCounter, string][] = [
      [failedLogins.account, body.email.toLowerCase()],
      [failedLogins.address, request.ip],
    ];
    takeAll(counted, (wait) => `Too many failed sign-in attempts. Try again in ${minutesText(wait)}.`);
    const user = db.prepare("SELECT * FROM users WHERE email = ? AND is_bot = 0").get(body.email) as UserRow | undefined;
    if (!(await checkPassword(body.password, user?.password_hash)) || !user) throw unauthorized("Wrong e-mail or password");
    for (const [counter, key] of counted) counter.giveBack(key);
    return { token: issueSession(ctx, user.id), user: authUser(user) };
  });

  // Signing out on the service: the bearer's session ends at once.
  app.delete("/auth/session", async (request) => {
    if (!revokeSession(ctx, request)) throw unauthorized("Sign in required");
    return { deleted: true as const };
  });

  app.post("/auth/steam/start", async (request): Promise<SteamSignInAttempt> => {
    parse(EmptyBody, request.body);
    const id = newId("steam");
    // The approval page carries this token in its form, so a post from any other page is refused.
    db.prepare("INSERT INTO steam_attempts (id, status, created_at, expires_at, form_token) VALUES (?, 'pending', ?, ?, ?)").run(
      id,
      clock.iso(),
      clock.iso(STEAM_TTL_MS),
      newSecret(),
    );
    return { attemptId: id, authUrl: `${ctx.origin()}/api/auth/steam/approve/${encodeURIComponent(id)}` };
  });

  app.get<{ Params: { attemptId: string } }>("/auth/steam/poll/:attemptId", async (request): Promise<SteamSignInPoll> => {
    const attempt = db.prepare("SELECT * FROM steam_attempts WHERE id = ?").get(request.params.attemptId) as
      | { id: string; status: string; user_id: string | null; expires_at: string }
      | undefined;
    if (!attempt) throw notFound("Unknown Steam sign-in attempt");
    if (attempt.status === "pending" && Date.parse(attempt.expires_at) <= clock.now()) return { status: "expired" };
    if (attempt.status !== "approved") return { status: attempt.status };
    // The session is handed out once; later polls only see that it was collected.
    db.prepare("UPDATE steam_attempts SET status = 'collected' WHERE id = ?").run(attempt.id);
    const user = getUser(ctx, attempt.user_id!)!;
    return { status: "complete", token: issueSession(ctx, user.id), user: authUser(user) };
  });

  // The stand-in for the Steam page: the player proves the Steam account with its secret (its name proves
  // nothing: anyone can read it) and approves. A secret not seen before makes a new account with the name given.
  app.get<{ Params: { attemptId: string } }>("/auth/steam/approve/:attemptId", async (request, reply) => {
    const attempt = db.prepare("SELECT status, form_token FROM steam_attempts WHERE id = ?").get(request.params.attemptId) as
      | { status: string; form_token: string | null }
      | undefined;
    const id = escapeHtml(request.params.attemptId);
    const body = !attempt
      ? "<p>Unknown sign-in attempt.</p>"
      : attempt.status !== "pending"
        ? "<p>This sign-in was already approved. You can close this window.</p>"
        : `<form method="post"><input type="hidden" name="formToken" value="${escapeHtml(attempt.form_token ?? "")}">
           <label>Steam account secret <input name="secret" type="password" required minlength="8" maxlength="128" autocomplete="current-password"></label>
           <label>Name for a new account <input name="persona" value="Steam Commander" minlength="2" maxlength="32"></label>
           <button type="submit">Approve sign-in</button></form>`;
    reply.type("text/html; charset=utf-8");
    return `<!doctype html><html><head><title>Steam sign-in (development)</title></head><body><h1>Sign in to Korva through Steam</h1><p>Attempt ${id}</p>${body}</body></html>`;
  });

  app.post<{ Params: { attemptId: string } }>("/auth/steam/approve/:attemptId", async (request, reply) => {
    const form = parse(SteamApprovalForm, request.body ?? {}, "form");
    const persona = form.persona ?? "Steam Commander";
    const attempt = db.prepare("SELECT * FROM steam_attempts WHERE id = ?").get(request.params.attemptId) as
      | { id: string; status: string; expires_at: string; form_token: string | null }
      | undefined;
    if (!attempt) throw notFound("Unknown Steam sign-in attempt");
    const given = Buffer.from(sha256Hex(form.formToken ?? ""));
    if (!attempt.form_token || !crypto.timingSafeEqual(given, Buffer.from(sha256Hex(attempt.form_token)))) {
      throw forbidden("This approval did not come from the sign-in page; open the page again and approve there");
    }
    if (attempt.status !== "pending" || Date.parse(attempt.expires_at) <= clock.now()) throw conflict("This Steam sign-in can no longer be approved");
    if (form.secret === undefined) throw badRequest("Invalid form: secret: the Steam account's secret is required");
    const steamId = `steam:${sha256Hex(`korva-steam\n${form.secret}`)}`;
    const user = db.transaction(() => {
      const existing = db.prepare("SELECT * FROM users WHERE steam_id = ?").get(steamId) as UserRow | undefined;
      const user = existing ?? createUser(ctx, { email: null, displayName: persona, passwordHash: null, providers: ["steam"], steamId });
      db.prepare("UPDATE steam_attempts SET status = 'approved', user_id = ? WHERE id = ?").run(user.id, attempt.id);
      return user;
    })();
    reply.type("text/html; charset=utf-8");
    return `<!doctype html><html><body><h1>Signed in as ${escapeHtml(user.display_name)}</h1><p>Return to the Korva launcher.</p></body></html>`;
  });

  app.get("/me/profile", async (request): Promise<PlayerProfile> => buildProfile(ctx, requireUser(ctx, request)));

  app.patch("/me/onboarding", async (request): Promise<PlayerProfile> => {
    const user = requireUser(ctx, request);
    const body = parse(OnboardingUpdate, request.body);
    if (body.tutorialDismissed !== undefined) db.prepare("UPDATE users SET tutorial_dismissed = ? WHERE id = ?").run(+body.tutorialDismissed, user.id);
    if (body.tutorialCompleted !== undefined) db.prepare("UPDATE users SET tutorial_completed = ? WHERE id = ?").run(+body.tutorialCompleted, user.id);
    return buildProfile(ctx, getUser(ctx, user.id)!);
  });

  app.get("/factions", async (request) => listFactions(ctx, optionalUser(ctx, request)?.id ?? null));

  app.post<{ Params: { factionId: string } }>("/store/factions/:factionId/buy", async (request): Promise<StorePurchaseResult> => {
    const user = requireUser(ctx, request);
    parse(EmptyBody, request.body);
    return db.transaction((): StorePurchaseResult => {
      const faction = listFactions(ctx, user.id).find((f) => f.id === request.params.factionId);
      if (!faction || !factionRow(ctx, faction.id)) throw notFound("Unknown faction");
      if (faction.access?.owned || faction.access?.includedInBaseGame) throw conflict(`${faction.name} is already unlocked`);
      if (!faction.access?.purchasable) throw forbidden(`${faction.name} cannot be bought`);
      const price = faction.access.softPrice ?? 0;
      const wallet = (db.prepare("SELECT soft_currency FROM users WHERE id = ?").get(user.id) as { soft_currency: number }).soft_currency;
      if (wallet < price) throw new HttpError(402, `Not enough crowns: ${faction.name} costs ${price}, you have ${wallet}`);
      db.prepare("UPDATE users SET soft_currency = soft_currency - ? WHERE id = ?").run(price, user.id);
      db.prepare("INSERT INTO owned_factions (user_id, faction_id, source, acquired_at) VALUES (?, ?, 'crowns', ?)").run(user.id, faction.id, clock.iso());
      return { factionId: faction.id, owned: true, wallet: { softCurrency: wallet - price } };
    })();
  });

  app.post<{ Params: { factionId: string } }>("/store/factions/:factionId/cash", async (request): Promise<StorePurchaseResult> => {
    const user = requireUser(ctx, request);
    parse(EmptyBody, request.body);
    const faction = listFactions(ctx, user.id).find((f) => f.id === request.params.factionId);
    if (!faction) throw notFound("Unknown faction");
    if (!ctx.options.cashPurchases) throw forbidden("Cash purchases are not enabled yet");
    if (faction.access?.owned || faction.access?.includedInBaseGame) throw conflict(`${faction.name} is already unlocked`);
    if (!faction.access?.purchasable) throw forbidden(`${faction.name} cannot be bought`);
    db.prepare("INSERT INTO owned_factions (user_id, faction_id, source, acquired_at) VALUES (?, ?, 'cash', ?)").run(user.id, faction.id, clock.iso());
    return { factionId: faction.id, owned: true, wallet: { softCurrency: user.soft_currency } };
  });
}
