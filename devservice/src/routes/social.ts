import type { FastifyInstance } from "fastify";
import type { ChatMessage, ChatThread, Friendship, UserSummary } from "@korva/contracts";
import {
  CHAT_PREVIEW_LENGTH,
  ChatThreadsQuery,
  FriendRequestBody,
  FriendshipUpdate,
  OpenDirectThreadRequest,
  PostMessageRequest,
  UserSearchQuery,
} from "@korva/contracts/schemas";
import { getUser, requireUser, type Ctx, type UserRow } from "../context.js";
import { badRequest, conflict, forbidden, notFound, parse } from "../errors.js";
import { GLOBAL_THREAD_ID } from "../seed.js";
import { WindowCounter, minutesText, secondsText, takeAll } from "../limits.js";
import { newId } from "../util.js";

/** Chat messages one player may post per minute, over all threads. */
export const CHAT_POSTS_PER_MINUTE = 20;
/** Friend requests one player may send per hour, and to one other player per day (a declined request may be sent again). */
export const FRIEND_REQUESTS_PER_HOUR = 20;
export const FRIEND_REQUESTS_PER_PAIR_PER_DAY = 3;

/** A message's preview in the thread list: its first characters, cut with "…" when longer. */
export function previewText(body: string): string {
  const chars = [...body];
  return chars.length <= CHAT_PREVIEW_LENGTH ? body : `${chars.slice(0, CHAT_PREVIEW_LENGTH - 1).join("")}…`;
}

export function userSummary(user: UserRow): UserSummary {
  return { id: user.id, displayName: user.display_name, authProviders: JSON.parse(user.auth_providers) as string[], status: user.presence };
}

interface FriendshipRow {
  id: string;
  requester_id: string;
  addressee_id: string;
  status: string;
  created_at: string;
}

function friendshipFor(ctx: Ctx, row: FriendshipRow, viewerId: string): Friendship {
  const otherId = row.requester_id === viewerId ? row.addressee_id : row.requester_id;
  return {
    id: row.id,
    status: row.status,
    direction: row.requester_id === viewerId ? "outgoing" : "incoming",
    user: userSummary(getUser(ctx, otherId)!),
    createdAt: row.created_at,
  };
}

/** Whether the player may read and write a thread. */
function canUseThread(ctx: Ctx, threadId: string, userId: string): { id: string; type: string; title: string; lobby_id: string | null } {
  const thread = ctx.db.prepare("SELECT * FROM chat_threads WHERE id = ?").get(threadId) as
    | { id: string; type: string; title: string; lobby_id: string | null }
    | undefined;
  if (!thread) throw notFound("Unknown chat thread");
  if (thread.type === "global") return thread;
  if (!ctx.db.prepare("SELECT 1 FROM chat_members WHERE thread_id = ? AND user_id = ?").get(threadId, userId)) throw forbidden("You are not in this chat thread");
  return thread;
}

export function registerSocialRoutes(app: FastifyInstance, ctx: Ctx): void {
  const { db, clock } = ctx;
  const chatPosts = new WindowCounter(clock, CHAT_POSTS_PER_MINUTE, 60_000);
  const friendRequests = new WindowCounter(clock, FRIEND_REQUESTS_PER_HOUR, 60 * 60_000);
  const friendRequestsToOne = new WindowCounter(clock, FRIEND_REQUESTS_PER_PAIR_PER_DAY, 24 * 60 * 60_000);

  app.get("/users/search", async (request): Promise<UserSummary[]> => {
    const user = requireUser(ctx, request);
    const q = parse(UserSearchQuery, request.query, "query").q.trim();
    if (q.length < 2) throw badRequest("Search needs at least 2 characters");
    // The query is data: LIKE wildcards in it are escaped, never interpreted. Names only: matching e-mail
    // addresses would tell anyone which address has an account.
    const pattern = `%${q.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
    const rows = db
      .prepare(`SELECT * FROM users WHERE is_bot = 0 AND id <> ? AND display_name LIKE ? ESCAPE '\\' ORDER BY display_name LIMIT 20`)
      .all(user.id, pattern) as UserRow[];
    return rows.map(userSummary);
  });

  app.get("/friends", async (request): Promise<Friendship[]> => {
    const user = requireUser(ctx, request);
    const rows = db
      .prepare("SELECT * FROM friendships WHERE requester_id = ? OR addressee_id = ? ORDER BY created_at, id")
      .all(user.id, user.id) as FriendshipRow[];
    return rows.map((r) => friendshipFor(ctx, r, user.id));
  });

  app.post("/friends", async (request): Promise<Friendship> => {
    const user = requireUser(ctx, request);
    const body = parse(FriendRequestBody, request.body);
    if (body.addresseeId === user.id) throw badRequest("You cannot befriend yourself");
    const other = getUser(ctx, body.addresseeId);
    if (!other || other.is_bot) throw notFound("Unknown player");
    const existing = db
      .prepare("SELECT 1 FROM friendships WHERE (requester_id = ? AND addressee_id = ?) OR (requester_id = ? AND addressee_id = ?)")
      .get(user.id, other.id, other.id, user.id);
    if (existing) throw conflict(`You already have a friendship or request with ${other.display_name}`);
    takeAll(
      [
        [friendRequests, user.id],
        [friendRequestsToOne, `${user.id}>${other.id}`],
      ],
      (wait) => `Too many friend requests. Try again in ${minutesText(wait)}.`,
    );
    const id = newId("friend");
    db.prepare("INSERT INTO friendships (id, requester_id, addressee_id, status, created_at) VALUES (?, ?, ?, 'pending', ?)").run(id, user.id, other.id, clock.iso());
    return friendshipFor(ctx, db.prepare("SELECT * FROM friendships WHERE id = ?").get(id) as FriendshipRow, user.id);
  });

  app.patch<{ Params: { id: string } }>("/friends/:id", async (request): Promise<Friendship> => {
    const user = requireUser(ctx, request);
    parse(FriendshipUpdate, request.body);
    const row = db.prepare("SELECT * FROM friendships WHERE id = ?").get(request.params.id) as FriendshipRow | undefined;
    if (!row || (row.requester_id !== user.id && row.addressee_id !== user.id)) throw notFound("Unknown friendship");
    if (row.status !== "pending") throw conflict("This friend request was already answered");
    if (row.addressee_id !== user.id) throw forbidden("Only the invited player can accept a friend request");
    db.prepare("UPDATE friendships SET status = 'accepted' WHERE id = ?").run(row.id);
    return friendshipFor(ctx, { ...row, status: "accepted" }, user.id);
  });

  app.delete<{ Params: { id: string } }>("/friends/:id", async (request) => {
    const user = requireUser(ctx, request);
    const row = db.prepare("SELECT * FROM friendships WHERE id = ?").get(request.params.id) as FriendshipRow | undefined;
    if (!row || (row.requester_id !== user.id && row.addressee_id !== user.id)) throw notFound("Unknown friendship");
    db.prepare("DELETE FROM friendships WHERE id = ?").run(row.id);
    return { deleted: true as const, id: row.id };
  });

  const threadView = (thread: { id: string; type: string; title: string; lobby_id: string | null }, viewerId: string): ChatThread => {
    const members = (db.prepare("SELECT user_id FROM chat_members WHERE thread_id = ? ORDER BY user_id").all(thread.id) as { user_id: string }[]).map(
      (m) => m.user_id,
    );
    const last = db
      .prepare(
        "SELECT u.display_name, m.body FROM chat_messages m JOIN users u ON u.id = m.sender_id WHERE m.thread_id = ? ORDER BY m.seq DESC LIMIT 1",
      )
      .get(thread.id) as { display_name: string; body: string } | undefined;
    let title = thread.title;
    if (thread.type === "dm") {
      const other = members.find((m) => m !== viewerId);
      title = (other && getUser(ctx, other)?.display_name) || "Direct message";
    }
    return {
      id: thread.id,
      type: thread.type,
      title,
      lobbyId: thread.lobby_id,
      memberIds: thread.type === "global" ? [] : members,
      lastMessage: last ? { senderDisplayName: last.display_name, body: previewText(last.body) } : null,
    };
  };

  // One page of the caller's threads. The list is read from the caller's memberships, so its cost follows the
  // page asked for and the threads the caller is in, never every thread of the service.
  app.get("/chat/threads", async (request): Promise<ChatThread[]> => {
    const user = requireUser(ctx, request);
    const q = parse(ChatThreadsQuery, request.query, "query");
    if (q.before && !db.prepare("SELECT 1 FROM chat_threads WHERE id = ? AND (id = ? OR id IN (SELECT thread_id FROM chat_members WHERE user_id = ?))").get(q.before, GLOBAL_THREAD_ID, user.id)) {
      throw badRequest("Invalid query: before: not one of your threads");
    }
    const rows = db
      .prepare(
        `WITH mine AS (
           SELECT t.*, CASE t.type WHEN 'global' THEN 0 WHEN 'lobby' THEN 1 ELSE 2 END AS kind_order,
             -COALESCE((SELECT MAX(seq) FROM chat_messages m WHERE m.thread_id = t.id), 0) AS quiet
           FROM chat_threads t
           WHERE t.id IN (SELECT ? UNION SELECT thread_id FROM chat_members WHERE user_id = ?))
         SELECT * FROM mine
         WHERE ? IS NULL OR (kind_order, quiet, created_at, id) > (SELECT kind_order, quiet, created_at, id FROM mine WHERE id = ?)
         ORDER BY kind_order, quiet, created_at, id LIMIT ?`,
      )
      .all(GLOBAL_THREAD_ID, user.id, q.before ?? null, q.before ?? null, q.limit) as { id: string; type: string; title: string; lobby_id: string | null }[];
    return rows.map((t) => threadView(t, user.id));
  });

  app.post("/chat/threads/dm", async (request): Promise<ChatThread> => {
    const user = requireUser(ctx, request);
    const body = parse(OpenDirectThreadRequest, request.body);
    if (body.userId === user.id) throw badRequest("You cannot message yourself");
    const other = getUser(ctx, body.userId);
    if (!other || other.is_bot) throw notFound("Unknown player");
    const id = `dm-${[user.id, other.id].sort().join("-")}`;
    db.transaction(() => {
      db.prepare("INSERT OR IGNORE INTO chat_threads (id, type, title, lobby_id, created_at) VALUES (?, 'dm', 'Direct message', NULL, ?)").run(id, clock.iso());
      db.prepare("INSERT OR IGNORE INTO chat_members (thread_id, user_id) VALUES (?, ?), (?, ?)").run(id, user.id, id, other.id);
    })();
    return threadView(canUseThread(ctx, id, user.id), user.id);
  });

  app.get<{ Params: { id: string } }>("/chat/threads/:id/messages", async (request): Promise<ChatMessage[]> => {
    const user = requireUser(ctx, request);
    const thread = canUseThread(ctx, request.params.id, user.id);
    const rows = db
      .prepare(
        `SELECT * FROM (SELECT m.*, u.display_name FROM chat_messages m JOIN users u ON u.id = m.sender_id
           WHERE m.thread_id = ? ORDER BY m.seq DESC LIMIT 200) ORDER BY seq`,
      )
      .all(thread.id) as { id: string; sender_id: string; display_name: string; body: string; created_at: string }[];
    return rows.map((m) => ({ id: m.id, senderId: m.sender_id, senderDisplayName: m.display_name, body: m.body, createdAt: m.created_at }));
  });

  app.post<{ Params: { id: string } }>("/chat/threads/:id/messages", async (request): Promise<ChatMessage> => {
    const user = requireUser(ctx, request);
    const body = parse(PostMessageRequest, request.body);
    const thread = canUseThread(ctx, request.params.id, user.id);
    takeAll([[chatPosts, user.id]], (wait) => `You are sending messages too fast. Try again in ${secondsText(wait)}.`);
    const id = newId("msg");
    const createdAt = clock.iso();
    db.prepare(
      "INSERT INTO chat_messages (id, seq, thread_id, sender_id, body, created_at) VALUES (?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM chat_messages), ?, ?, ?, ?)",
    ).run(id, thread.id, user.id, body.body, createdAt);
    return { id, senderId: user.id, senderDisplayName: user.display_name, body: body.body, createdAt };
  });
}

export { GLOBAL_THREAD_ID };
