import {
  RANKED_QUEUE_IDS,
  type Faction,
  type PlayerProfile,
  type Quest,
  type QueueRating,
  type QuestReward,
  type UnlockState,
} from "@korva/contracts";
import type { Ctx, UserRow } from "./context.js";

export const RANKED_REQUIRED_FACTIONS = 6;
export const TEAM_PLAY_GAMES = 3;

interface FactionRow {
  id: string;
  idx: number;
  name: string;
  description: string;
  included: number;
  free_rotation: number;
  purchasable: number;
  soft_price: number;
}

export function factionRow(ctx: Ctx, id: string): FactionRow | undefined {
  return ctx.db.prepare("SELECT * FROM factions WHERE id = ?").get(id) as FactionRow | undefined;
}

function ownedSet(ctx: Ctx, userId: string): Set<string> {
  const rows = ctx.db.prepare("SELECT faction_id FROM owned_factions WHERE user_id = ?").all(userId) as { faction_id: string }[];
  return new Set(rows.map((r) => r.faction_id));
}

/** The catalogue in display order; with a player, each faction says what that player may do with it. */
export function listFactions(ctx: Ctx, userId: string | null): Faction[] {
  const rows = ctx.db.prepare("SELECT * FROM factions ORDER BY idx").all() as FactionRow[];
  const owned = userId ? ownedSet(ctx, userId) : new Set<string>();
  return rows.map((r) => {
    const isOwned = owned.has(r.id);
    const included = r.included === 1;
    return {
      id: r.id,
      index: r.idx,
      name: r.name,
      description: r.description,
      access: {
        accessible: included || r.free_rotation === 1 || isOwned,
        owned: isOwned,
        freeRotation: r.free_rotation === 1,
        includedInBaseGame: included,
        purchasable: r.purchasable === 1 && !isOwned && !included,
        softPrice: r.soft_price,
      },
    };
  });
}

export function factionAccessible(ctx: Ctx, userId: string, factionId: string): boolean {
  return listFactions(ctx, userId).some((f) => f.id === factionId && f.access?.accessible);
}

/** The factions' game numbers joined for the dedicated server, in seat order. */
export function matchFactionsText(ctx: Ctx, factionIds: string[]): string {
  return factionIds.map((id) => String(factionRow(ctx, id)?.idx ?? 0)).join(",");
}

function unlock(unlocked: boolean, progress: number, target: number, reason: string): UnlockState {
  return { unlocked, progress: Math.min(progress, target), target, reason: unlocked ? "Unlocked" : reason };
}

export function buildProfile(ctx: Ctx, user: UserRow): PlayerProfile {
  const factions = listFactions(ctx, user.id);
  const accessible = factions.filter((f) => f.access?.accessible).length;
  const rankedEligible = accessible >= RANKED_REQUIRED_FACTIONS;
  const ratings = (
    ctx.db.prepare("SELECT * FROM ratings WHERE user_id = ? ORDER BY queue_id").all(user.id) as {
      queue_id: string;
      elo: number;
      adjusted_elo: number;
      last_delta: number | null;
      last_adjusted_delta: number | null;
      wins: number;
      losses: number;
    }[]
  ).map(
    (r): QueueRating => ({
      queueId: r.queue_id,
      elo: Math.round(r.elo),
      adjustedElo: Math.round(r.adjusted_elo),
      lastDelta: r.last_delta ?? 0,
      lastAdjustedDelta: r.last_adjusted_delta ?? 0,
      wins: r.wins,
      losses: r.losses,
      visibleTier: tierFor(r.elo),
    }),
  );
  const quests = (
    ctx.db
      .prepare(
        `SELECT q.id, q.title, q.description, q.target, q.reward, p.current, p.completed_at, p.rewarded_at
         FROM quests q LEFT JOIN quest_progress p ON p.quest_id = q.id AND p.user_id = ? ORDER BY q.position`,
      )
      .all(user.id) as {
      id: string;
      title: string;
      description: string;
      target: number;
      reward: number;
      current: number | null;
      completed_at: string | null;
      rewarded_at: string | null;
    }[]
  ).map(
    (q): Quest => ({
      id: q.id,
      title: q.title,
      description: q.description,
      rewardCurrency: q.reward,
      progress: {
        completed: q.completed_at !== null,
        rewardedAt: q.rewarded_at ?? "",
        current: q.current ?? 0,
        target: q.target,
      },
    }),
  );
  const rankedReason = `Unlock ${RANKED_REQUIRED_FACTIONS} factions`;
  const ranked = Object.fromEntries(
    RANKED_QUEUE_IDS.map((id) => [id, unlock(rankedEligible, accessible, RANKED_REQUIRED_FACTIONS, rankedReason)]),
  );
  return {
    id: user.id,
    displayName: user.display_name,
    email: user.email,
    authProviders: JSON.parse(user.auth_providers) as string[],
    ratings,
    onboarding: {
      tutorialRecommended: user.tutorial_dismissed === 0 && user.tutorial_completed === 0,
      tutorialDismissed: user.tutorial_dismissed === 1,
      tutorialCompleted: user.tutorial_completed === 1,
    },
    progression: {
      wallet: { softCurrency: user.soft_currency },
      quests,
      unlocks: {
        quickplay1v1: unlock(true, 1, 1, "Open"),
        quickplayTeam: unlock(user.games_played >= TEAM_PLAY_GAMES, user.games_played, TEAM_PLAY_GAMES, `Play ${TEAM_PLAY_GAMES} matches to unlock`),
        ranked,
      },
      accessibleFactionCount: accessible,
      rankedRequiredFactionAccess: RANKED_REQUIRED_FACTIONS,
      rankedEligible,
      gamesPlayed: user.games_played,
    },
  };
}

export function tierFor(elo: number): string {
  if (elo >= 1400) return "Platinum";
  if (elo >= 1250) return "Gold";
  if (elo >= 1050) return "Silver";
  return "Bronze";
}

export interface MatchOutcome {
  won: boolean;
  ranked: boolean;
  tutorialWon: boolean;
  /** What the match pays while the player is within the hourly cap. */
  crowns: number;
}

/**
 * Matches of every kind (runs, lobby and ranked matches together) that pay one player in any hour; later
 * ones are recorded and count as played, but pay no crowns and complete no quests.
 */
export const PAID_MATCHES_PER_HOUR = 10;

function paidInLastHour(ctx: Ctx, userId: string): number {
  const row = ctx.db.prepare("SELECT COUNT(*) AS n FROM match_players WHERE user_id = ? AND paid_at > ?").get(userId, ctx.clock.iso(-60 * 60_000)) as { n: number };
  return row.n;
}

/** What one match paid one player: every crown, quest rewards included, and the quests it completed. */
export interface Payout {
  crowns: number;
  quests: QuestReward[];
  /** Whether the match counted towards the hourly cap; over it a match pays nothing. */
  paid: boolean;
}

/** Pays a finished match to one player: crowns, games played and quest progress with their rewards. */
export function applyOutcome(ctx: Ctx, userId: string, outcome: MatchOutcome): Payout {
  const paid = paidInLastHour(ctx, userId) < PAID_MATCHES_PER_HOUR;
  const payout: Payout = { crowns: paid ? outcome.crowns : 0, quests: [], paid };
  const now = ctx.clock.iso();
  ctx.db
    .prepare("UPDATE users SET soft_currency = soft_currency + ?, games_played = games_played + 1, games_won = games_won + ?, presence = 'online' WHERE id = ?")
    .run(payout.crowns, outcome.won ? 1 : 0, userId);
  if (!paid) return payout;
  const quests = ctx.db.prepare("SELECT id, title, kind, target, reward FROM quests ORDER BY position").all() as {
    id: string;
    title: string;
    kind: string;
    target: number;
    reward: number;
  }[];
  for (const q of quests) {
    const step =
      q.kind === "matches_played" ? 1 : q.kind === "matches_won" ? +outcome.won : q.kind === "ranked_played" ? +outcome.ranked : q.kind === "tutorial_won" ? +outcome.tutorialWon : 0;
    if (step === 0) continue;
    ctx.db.prepare("INSERT OR IGNORE INTO quest_progress (user_id, quest_id, current) VALUES (?, ?, 0)").run(userId, q.id);
    const progress = ctx.db.prepare("SELECT current, completed_at FROM quest_progress WHERE user_id = ? AND quest_id = ?").get(userId, q.id) as {
      current: number;
      completed_at: string | null;
    };
    if (progress.completed_at) continue;
    const current = Math.min(progress.current + step, q.target);
    const done = current >= q.target;
    ctx.db
      .prepare("UPDATE quest_progress SET current = ?, completed_at = ?, rewarded_at = ? WHERE user_id = ? AND quest_id = ?")
      .run(current, done ? now : null, done ? now : null, userId, q.id);
    if (done) {
      ctx.db.prepare("UPDATE users SET soft_currency = soft_currency + ? WHERE id = ?").run(q.reward, userId);
      payout.crowns += q.reward;
      payout.quests.push({ title: q.title, rewardCurrency: q.reward });
    }
  }
  return payout;
}

/** Keeps what a match paid a seat, so the player's history can show it later. */
export function recordPayout(ctx: Ctx, matchId: string, userId: string, payout: Payout): void {
  ctx.db
    .prepare("UPDATE match_players SET crowns_earned = ?, quest_rewards = ?, paid_at = ? WHERE match_id = ? AND user_id = ?")
    .run(payout.crowns, JSON.stringify(payout.quests), payout.paid ? ctx.clock.iso() : null, matchId, userId);
}
