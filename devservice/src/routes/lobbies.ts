import type { FastifyInstance } from "fastify";
import type { LaunchTokenResult, LaunchTokensResult, Lobby, LobbyMember, Team } from "@korva/contracts";
import { CreateLobbyRequest, LobbyMemberUpdate, StartLobbyRequest } from "@korva/contracts/schemas";
import { requireUser, type Ctx, type UserRow } from "../context.js";
import { conflict, forbidden, notFound, parse } from "../errors.js";
import { createMatch, issueLaunchToken } from "../matches.js";
import { buildProfile, factionAccessible, factionRow, listFactions } from "../profile.js";
import { newId } from "../util.js";

/** How many of the caller's own lobbies, and of everyone else's open ones, the lobby list carries. */
const MY_LOBBIES_LISTED = 20;
const OPEN_LOBBIES_LISTED = 100;
/** Lobbies still in play; every other lobby has ended ("completed"). */
const OPEN_STATUSES = ["forming", "launched"] as const;

interface LobbyRow {
  id: string;
  name: string;
  size: number;
  privacy: string;
  map_id: string;
  status: string;
  host_user_id: string;
  match_id: string | null;
  created_at: string;
}

export function registerLobbyRoutes(app: FastifyInstance, ctx: Ctx): void {
  const { db, clock } = ctx;

  const lobbyRow = (id: string) => {
    const row = db.prepare("SELECT * FROM lobbies WHERE id = ?").get(id) as LobbyRow | undefined;
    if (!row) throw notFound("Unknown lobby");
    return row;
  };
  type MemberRow = { lobby_id: string; user_id: string; display_name: string; team: number | null; slot: number | null; faction_id: string | null; ready: number; is_host: number };
  const members = (lobbyId: string) =>
    db
      .prepare(
        `SELECT m.*, u.display_name FROM lobby_members m JOIN users u ON u.id = m.user_id WHERE m.lobby_id = ? ORDER BY m.seq`,
      )
      .all(lobbyId) as MemberRow[];
  /** The members of many lobbies in one query, by lobby. */
  const membersOf = (lobbyIds: string[]) => {
    const byLobby = new Map<string, MemberRow[]>(lobbyIds.map((id) => [id, []]));
    const rows = db
      .prepare(
        `SELECT m.*, u.display_name FROM lobby_members m JOIN users u ON u.id = m.user_id
         WHERE m.lobby_id IN (SELECT value FROM json_each(?)) ORDER BY m.lobby_id, m.seq`,
      )
      .all(JSON.stringify(lobbyIds)) as MemberRow[];
    for (const row of rows) byLobby.get(row.lobby_id)?.push(row);
    return byLobby;
  };
  const view = (row: LobbyRow, seated: MemberRow[] = members(row.id)): Lobby => ({
    id: row.id,
    name: row.name,
    size: row.size,
    privacy: row.privacy,
    mapId: row.map_id,
    status: row.status,
    createdAt: row.created_at,
    hostUserId: row.host_user_id,
    matchId: row.match_id,
    members: seated.map(
      (m): LobbyMember => ({
        userId: m.user_id,
        displayName: m.display_name,
        team: m.team === null ? null : (m.team as Team),
        slot: m.slot,
        factionId: m.faction_id,
        ready: m.ready === 1,
        isHost: m.is_host === 1,
      }),
    ),
  });
  const isMember = (lobbyId: string, userId: string) => !!db.prepare("SELECT 1 FROM lobby_members WHERE lobby_id = ? AND user_id = ?").get(lobbyId, userId);
  const areFriends = (a: string, b: string) =>
    !!db
      .prepare(
        "SELECT 1 FROM friendships WHERE status = 'accepted' AND ((requester_id = ? AND addressee_id = ?) OR (requester_id = ? AND addressee_id = ?))",
      )
      .get(a, b, b, a);
  const visible = (row: LobbyRow, user: UserRow) =>
    isMember(row.id, user.id) ||
    (row.status !== "completed" && (row.privacy === "public" || (row.privacy === "friends" && areFriends(row.host_user_id, user.id))));

  /** The first open seat: the team with fewer players, Team A on a tie. */
  const openSeat = (lobby: LobbyRow): { team: number; slot: number } | null => {
    const placed = members(lobby.id);
    const count = (team: number) => placed.filter((m) => m.team === team).length;
    const team = count(1) < count(0) ? 1 : 0;
    if (count(team) >= lobby.size) return null;
    const taken = new Set(placed.filter((m) => m.team === team).map((m) => m.slot));
    let slot = 0;
    while (taken.has(slot)) slot++;
    return { team, slot };
  };

  const addMember = (lobby: LobbyRow, user: UserRow, host: boolean) => {
    const seat = openSeat(lobby);
    if (!seat) throw conflict("This lobby is full");
    const seq = (db.prepare("SELECT COALESCE(MAX(seq), 0) + 1 AS n FROM lobby_members WHERE lobby_id = ?").get(lobby.id) as { n: number }).n;
    db.prepare("INSERT INTO lobby_members (lobby_id, user_id, seq, team, slot, faction_id, ready, is_host) VALUES (?, ?, ?, ?, ?, NULL, 0, ?)").run(
      lobby.id,
      user.id,
      seq,
      seat.team,
      seat.slot,
      +host,
    );
    db.prepare("INSERT OR IGNORE INTO chat_members (thread_id, user_id) VALUES (?, ?)").run(`lobby-${lobby.id}`, user.id);
    db.prepare("UPDATE users SET presence = 'in_lobby' WHERE id = ?").run(user.id);
  };

  // The list every launcher polls. Each query walks an index in order and stops at its cap or at the end
  // of the open lobbies, so its cost never grows with the lobbies the service, or the caller, has had.
  // ISO instants and ids order as plain text, whatever the locale.
  const order = (x: string, y: string) => (x < y ? -1 : x > y ? 1 : 0);
  const newestFirst = (a: LobbyRow, b: LobbyRow) => order(b.created_at, a.created_at) || order(a.id, b.id);
  const openOfMine = (userId: string) =>
    OPEN_STATUSES.flatMap(
      (status) =>
        db
          .prepare(
            `SELECT l.* FROM lobbies l WHERE l.status = ? AND EXISTS (SELECT 1 FROM lobby_members m WHERE m.lobby_id = l.id AND m.user_id = ?)
             ORDER BY l.created_at DESC LIMIT ?`,
          )
          .all(status, userId, MY_LOBBIES_LISTED) as LobbyRow[],
    );
  // The lobbies the caller joined last, in the order of joining (the membership index keeps it).
  const lastJoined = (userId: string) =>
    db
      .prepare(`SELECT l.* FROM lobby_members m JOIN lobbies l ON l.id = m.lobby_id WHERE m.user_id = ? ORDER BY m.rowid DESC LIMIT ?`)
      .all(userId, MY_LOBBIES_LISTED) as LobbyRow[];
  const openOfOthers = (userId: string) =>
    OPEN_STATUSES.flatMap(
      (status) =>
        db
          .prepare(
            `SELECT l.* FROM lobbies l WHERE l.status = ?
               AND (l.privacy = 'public' OR (l.privacy = 'friends' AND EXISTS (SELECT 1 FROM friendships f WHERE f.status = 'accepted'
                 AND ((f.requester_id = l.host_user_id AND f.addressee_id = ?) OR (f.requester_id = ? AND f.addressee_id = l.host_user_id)))))
             ORDER BY l.created_at DESC LIMIT ?`,
          )
          .all(status, userId, userId, OPEN_LOBBIES_LISTED) as LobbyRow[],
    );
  app.get("/lobbies", async (request): Promise<Lobby[]> => {
    const user = requireUser(ctx, request);
    // The caller's own lobbies, open ones first, then the most recently ended.
    const open = openOfMine(user.id).sort(newestFirst);
    const ended = lastJoined(user.id).filter((r) => r.status === "completed").sort(newestFirst);
    const mine = [...open, ...ended].slice(0, MY_LOBBIES_LISTED);
    // Everyone else's open lobbies the caller may see, newest first.
    const others = openOfOthers(user.id).sort(newestFirst).slice(0, OPEN_LOBBIES_LISTED);
    const rows = [...new Map([...mine, ...others].map((r) => [r.id, r])).values()].sort(newestFirst);
    const seated = membersOf(rows.map((r) => r.id));
    return rows.map((r) => view(r, seated.get(r.id)));
  });

  app.post("/lobbies", async (request): Promise<Lobby> => {
    const user = requireUser(ctx, request);
    const body = parse(CreateLobbyRequest, request.body);
    const unlocks = buildProfile(ctx, user).progression.unlocks;
    const gate = body.size === 1 ? unlocks.quickplay1v1 : unlocks.quickplayTeam;
    if (!gate.unlocked) throw forbidden(gate.reason);
    const id = newId("lobby");
    db.transaction(() => {
      // A host keeps one open lobby: a new one closes the one still forming.
      const previous = db.prepare("SELECT id FROM lobbies WHERE host_user_id = ? AND status = 'forming'").all(user.id) as { id: string }[];
      for (const { id: old } of previous) {
        db.prepare("UPDATE lobbies SET status = 'completed' WHERE id = ?").run(old);
        db.prepare(
          "UPDATE users SET presence = 'online' WHERE presence = 'in_lobby' AND id IN (SELECT user_id FROM lobby_members WHERE lobby_id = ?)",
        ).run(old);
      }
      db.prepare("INSERT INTO lobbies (id, name, size, privacy, map_id, status, host_user_id, created_at) VALUES (?, ?, ?, ?, ?, 'forming', ?, ?)").run(
        id,
        body.name,
        body.size,
        body.privacy,
        body.mapId,
        user.id,
        clock.iso(),
      );
      db.prepare("INSERT INTO chat_threads (id, type, title, lobby_id, created_at) VALUES (?, 'lobby', ?, ?, ?)").run(`lobby-${id}`, body.name, id, clock.iso());
      addMember(lobbyRow(id), user, true);
    })();
    return view(lobbyRow(id));
  });

  app.post<{ Params: { id: string } }>("/lobbies/:id/join", async (request): Promise<Lobby> => {
    const user = requireUser(ctx, request);
    const lobby = lobbyRow(request.params.id);
    if (!visible(lobby, user)) throw notFound("Unknown lobby");
    if (isMember(lobby.id, user.id)) return view(lobby);
    if (lobby.status !== "forming") throw conflict("This lobby is no longer open");
    db.transaction(() => addMember(lobby, user, false))();
    return view(lobbyRow(lobby.id));
  });

  app.patch<{ Params: { id: string } }>("/lobbies/:id/members/me", async (request): Promise<Lobby> => {
    const user = requireUser(ctx, request);
    const body = parse(LobbyMemberUpdate, request.body);
    const lobby = lobbyRow(request.params.id);
    if (!isMember(lobby.id, user.id)) throw forbidden("You are not in this lobby");
    if (lobby.status !== "forming") throw conflict("This lobby has already started");
    if (body.factionId !== undefined) {
      if (!factionRow(ctx, body.factionId)) throw notFound("Unknown faction");
      if (!factionAccessible(ctx, user.id, body.factionId)) throw forbidden("You have not unlocked this faction");
    }
    db.transaction(() => {
      if (body.factionId !== undefined) db.prepare("UPDATE lobby_members SET faction_id = ? WHERE lobby_id = ? AND user_id = ?").run(body.factionId, lobby.id, user.id);
      if (body.ready !== undefined) db.prepare("UPDATE lobby_members SET ready = ? WHERE lobby_id = ? AND user_id = ?").run(+body.ready, lobby.id, user.id);
    })();
    return view(lobby);
  });

  app.post<{ Params: { id: string } }>("/lobbies/:id/start", async (request): Promise<LaunchTokensResult> => {
    const user = requireUser(ctx, request);
    const body = parse(StartLobbyRequest, request.body);
    const lobby = lobbyRow(request.params.id);
    if (lobby.host_user_id !== user.id) throw forbidden("Only the host can start the match");
    if (lobby.status !== "forming") throw conflict("This lobby has already started");
    const seated = members(lobby.id);
    if (seated.length < lobby.size * 2) throw conflict(`The lobby needs ${lobby.size * 2} players to start`);
    const matchId = db.transaction(() => {
      const id = createMatch(ctx, {
        kind: "lobby",
        mapId: lobby.map_id,
        serverEndpoint: body.hostAddress,
        lobbyId: lobby.id,
        seats: seated.map((m) => ({
          userId: m.user_id,
          displayName: m.display_name,
          team: m.team ?? 0,
          factionId: m.faction_id ?? defaultFaction(ctx, m.user_id),
          role: m.is_host ? "host" : "client",
        })),
      });
      db.prepare("UPDATE lobbies SET status = 'launched', match_id = ? WHERE id = ?").run(id, lobby.id);
      return id;
    })();
    // Each player's credential goes to that player only; the others fetch theirs from the launch endpoint.
    return { matchId, launchTokens: [issueLaunchToken(ctx, matchId, user.id)] };
  });

  app.get<{ Params: { id: string } }>("/lobbies/:id/launch", async (request): Promise<LaunchTokenResult> => {
    const user = requireUser(ctx, request);
    const lobby = lobbyRow(request.params.id);
    if (!isMember(lobby.id, user.id)) throw forbidden("You are not in this lobby");
    if (lobby.status !== "launched" || !lobby.match_id) throw conflict("This lobby has not launched");
    return { launchToken: issueLaunchToken(ctx, lobby.match_id, user.id) };
  });
}

/** The faction a member gets when they never picked one: Tidescale when usable, else their first usable faction. */
function defaultFaction(ctx: Ctx, userId: string): string {
  const usable = listFactions(ctx, userId).filter((f) => f.access?.accessible);
  return usable.find((f) => f.id === "tidescale")?.id ?? usable[0]?.id ?? "undead";
}
