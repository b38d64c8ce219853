// The fields the interface reads, with their types, as runtime checks over real answers.
import { z } from "zod";

const text = z.string();
const iso = z.string().refine((s) => !Number.isNaN(Date.parse(s)) && s.includes("T"), "ISO 8601 timestamp");
const team = z.union([z.literal(0), z.literal(1)]);

export const AuthUser = z.object({ id: text, displayName: text });
export const AuthResult = z.object({ token: text.min(20), user: AuthUser });
export const RegistrationResult = z.object({ verificationId: text, expiresAt: iso, devCode: text });
export const SteamAttempt = z.object({ attemptId: text, authUrl: z.string().url() });

export const UnlockState = z.object({ unlocked: z.boolean(), reason: text, progress: z.number(), target: z.number() });
export const Quest = z.object({
  id: text,
  title: text,
  rewardCurrency: z.number(),
  progress: z.object({ completed: z.boolean(), rewardedAt: z.string().nullable().optional() }),
});
export const QueueRating = z.object({
  queueId: text,
  elo: z.number(),
  adjustedElo: z.number(),
  lastDelta: z.number(),
  lastAdjustedDelta: z.number(),
  wins: z.number(),
  losses: z.number(),
  visibleTier: text,
});
export const PlayerProfile = z.object({
  id: text,
  displayName: text,
  ratings: z.array(QueueRating),
  onboarding: z.object({ tutorialRecommended: z.boolean() }),
  progression: z.object({
    wallet: z.object({ softCurrency: z.number() }),
    quests: z.array(Quest),
    unlocks: z.object({
      quickplay1v1: UnlockState,
      quickplayTeam: UnlockState,
      ranked: z.object({ ranked_1v1_solo: UnlockState, ranked_3v3_solo: UnlockState, ranked_3v3_team: UnlockState }),
    }),
    accessibleFactionCount: z.number(),
    rankedRequiredFactionAccess: z.number(),
    rankedEligible: z.boolean(),
  }),
});
export const FactionAccess = z.object({
  accessible: z.boolean(),
  owned: z.boolean(),
  freeRotation: z.boolean(),
  includedInBaseGame: z.boolean(),
  purchasable: z.boolean(),
  softPrice: z.number(),
});
export const Faction = z.object({ id: text, index: z.number().int(), name: text, description: text, access: FactionAccess.optional() });

export const UserSummary = z.object({ id: text, displayName: text, authProviders: z.array(text), status: text.optional() });
export const Friendship = z.object({
  id: text,
  status: z.enum(["pending", "accepted"]),
  direction: z.enum(["incoming", "outgoing"]),
  user: UserSummary.extend({ status: text }),
});
export const ChatThread = z.object({
  id: text,
  type: z.enum(["global", "lobby", "dm"]),
  title: text,
  lobbyId: text.nullable().optional(),
  memberIds: z.array(text).optional(),
  lastMessage: z.object({ senderDisplayName: text, body: text }).nullable().optional(),
});
export const ChatMessage = z.object({ id: text, senderId: text, senderDisplayName: text, body: text, createdAt: iso });

export const ReleaseChunk = z.object({ index: z.number().int().min(0), url: z.string().url(), sha256: z.string().regex(/^[0-9a-f]{64}$/) });
export const ReleaseArtifact = z.object({
  platform: text,
  kind: text,
  url: z.string().url(),
  sha256: z.string().regex(/^[0-9a-f]{64}$/),
  archiveFormat: z.enum(["zip", "tar.gz"]),
  chunks: z.array(ReleaseChunk).optional(),
});
export const ReleaseManifest = z.object({ gameVersion: text, launcherVersion: text, artifacts: z.array(ReleaseArtifact) });

export const LobbyMember = z.object({
  userId: text,
  displayName: text,
  team: team.nullable(),
  slot: z.number().int().nullable(),
  factionId: text.nullable(),
  ready: z.boolean(),
  isHost: z.boolean(),
});
export const Lobby = z.object({
  id: text,
  name: text,
  size: z.number().int().min(1).max(3),
  privacy: z.enum(["public", "friends", "private"]),
  mapId: text,
  status: z.enum(["forming", "starting", "launched", "completed"]),
  createdAt: iso,
  members: z.array(LobbyMember),
});
export const LaunchToken = z.object({
  userId: text,
  matchId: text,
  token: text.min(20),
  role: text,
  serverEndpoint: text,
  team: team,
  factionId: text,
  matchFactions: text,
  displayName: text,
});

export const RankedTicket = z.object({ queueId: text, queuedAt: iso, averageElo: z.number() });
export const RankedMatch = z.object({
  id: text,
  queueId: text,
  status: text,
  teamA: z.array(z.unknown()),
  teamB: z.array(z.unknown()),
  acceptedUserIds: z.array(text),
  factionSelections: z.record(text, text),
  acceptExpiresAt: iso,
  factionSelectExpiresAt: iso,
  matchId: text.nullable().optional(),
  cancelReason: text.nullable().optional(),
});
export const RankedSession = z.object({ ticket: RankedTicket.nullable().optional(), match: RankedMatch.nullable().optional() });
export const RankedLadderEntry = z.object({ rank: z.number().int(), userId: text, displayName: text, ladderElo: z.number() });

const Score = z.object({ team0: z.number().int(), team1: z.number().int() });
const UnitTypeStats = z.object({ unitType: text, unitsSpawned: z.number(), kills: z.number(), deaths: z.number(), damageDealt: z.number(), damageTaken: z.number() });
export const RoundReport = z.object({
  round: z.number().int(),
  winnerTeam: team.nullable().optional(),
  winReason: text.nullable().optional(),
  durationSeconds: z.number(),
  scoreAfterRound: Score,
  playerStats: z
    .array(
      z.object({
        playerUserId: text,
        playerSlot: z.number().int(),
        unitsSpawned: z.number(),
        kills: z.number(),
        deaths: z.number(),
        damageDealt: z.number(),
        damageTaken: z.number(),
        byUnitType: z.array(UnitTypeStats),
      }),
    )
    .optional(),
});
const Totals = z.object({
  kills: z.number(),
  deaths: z.number(),
  damageDealt: z.number(),
  damageTaken: z.number(),
  unitsSpawned: z.number(),
  purchases: z.number(),
  goldSpent: z.number(),
  finalGold: z.number(),
});
export const MatchParticipant = z.object({ userId: text, displayName: text, team: team, factionId: text });
export const MatchReport = z.object({
  players: z.array(MatchParticipant.extend({ totals: Totals })),
  finalScore: Score,
  winnerTeam: team.nullable().optional(),
  durationSeconds: z.number(),
  rounds: z.array(RoundReport),
});
export const MatchRecord = z.object({
  id: text,
  status: text,
  kind: text,
  singlePlayerMode: text.nullable().optional(),
  winnerTeam: team.nullable().optional(),
  mapId: text,
  participants: z.array(MatchParticipant),
  report: MatchReport.nullable().optional(),
});
export const PurchaseRecord = z.object({
  playerUserId: text,
  playerSlot: z.number().int(),
  round: z.number().int(),
  type: z.enum(["unit", "tech", "armory"]),
  itemName: text,
  itemId: text,
  cost: z.union([z.number(), text]).optional(),
});
export const SinglePlayerRun = z.object({
  id: text,
  playerUserId: text,
  playerDisplayName: text,
  playerFactionId: text,
  enemyFactionId: text.nullable().optional(),
  won: z.boolean(),
  furthestRound: z.number().int(),
  goldSpent: z.number().int(),
  completedAt: iso,
  mapId: text,
  finalScore: Score.nullable().optional(),
  durationSeconds: z.number().nullable().optional(),
  finalGold: z.number().int(),
  rounds: z.array(RoundReport).optional(),
  purchases: z.array(PurchaseRecord).optional(),
});
export const SinglePlayerLadderEntry = z.object({ matchId: text, rank: z.number().int(), displayName: text, bestRound: z.number().int(), goldSpent: z.number().int() });
export const LauncherUpdate = z.object({ version: text, notes: text, pub_date: iso, url: z.string().url(), signature: z.string().regex(/^[A-Za-z0-9+/]+=*$/) });
export type Artifact = z.infer<typeof ReleaseArtifact>;
