// Runtime schemas of the records exchanged between the interface, the online service and the game client.
// Each record type is inferred from its schema (same name), so the check and the type cannot drift apart.
// Answer schemas accept what readers may meet; request schemas carry every rule the service enforces,
// and their texts are the service's error texts.
import { z } from "zod";
import { CHAT_THREADS_PAGE, MAP_IDS, MAX_MESSAGE_LENGTH, RANKED_QUEUE_IDS, SINGLE_PLAYER_MODES } from "./constants.js";
export { CHAT_PREVIEW_LENGTH, CHAT_THREADS_PAGE } from "./constants.js";

const text = z.string();
const id = z.string();
/** An instant as ISO 8601 text with date and time. */
export const IsoTimestamp = z.string().refine((s) => !Number.isNaN(Date.parse(s)) && s.includes("T"), "ISO 8601 timestamp");
export const Team = z.union([z.literal(0), z.literal(1)]);
export type Team = z.infer<typeof Team>;

// Enumerations are checked as the service knows them today, but their types stay open (any text, any
// number): readers keep working when a newer service adds a value, and callers may pass text they were given.
const knownText = <Known extends z.ZodEnum>(known: Known) => known as unknown as z.ZodType<z.infer<Known> | (string & {})>;
const knownTeam = Team as unknown as z.ZodType<number>;

/** Every error answer of the service: status outside 2xx and this body. */
export const ErrorBody = z.object({ error: text });
export type ErrorBody = z.infer<typeof ErrorBody>;

/** A request with no body: nothing, null or {}. */
export const EmptyBody = z.union([z.object({}).strict(), z.undefined(), z.null()]);

// Control characters (NUL among them) and the invisible marks that reorder or hide text.
const CONTROL = /\p{Cc}/u;
const BIDI = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/u;
const VISIBLE = /[^\p{Cf}\p{Z}\s]/u;

/**
 * The one rule for every name, search and address the service stores or matches: trimmed, `min` to `max`
 * characters, no control characters (NUL among them), no marks that reorder text, something visible.
 */
export const StoredText = (min: number, max: number) =>
  z
    .string({ error: "must be given once, as text" })
    .trim()
    .min(min, min <= 1 ? "must not be empty" : `must have at least ${min} characters`)
    .max(max, `must have at most ${max} characters`)
    .refine((name) => !CONTROL.test(name), "must not contain control characters")
    .refine((name) => !BIDI.test(name), "must not contain text-direction marks")
    .refine((name) => name === "" || VISIBLE.test(name), "must contain visible characters");

/** A name other players see: 2 to 32 characters under the text rule. */
export const DisplayName = StoredText(2, 32);

/** Free text typed into a search box: one value under the text rule (its length is the search's own rule). */
export const SearchText = StoredText(0, 200);

/** A lobby's name, which is also the title of its chat thread. */
export const LobbyName = StoredText(1, 64);

/** The address members' games connect to, as the host typed it. */
export const HostAddress = StoredText(1, 255);

// Chat keeps line breaks and tabs; every other control character (NUL among them) is refused.
const CHAT_CONTROL = /[^\P{Cc}\t\n\r]/u;

/** A page size given in a query: 1 to 100, `fallback` when absent. */
const limit = (fallback: number) => z.coerce.number().int().min(1).max(100).default(fallback);

// ---------------------------------------------------------------------------------------------
// Accounts and sign-in
// ---------------------------------------------------------------------------------------------

export const RegisterRequest = z.object({
  email: z.string().trim().email("must be an e-mail address"),
  displayName: DisplayName,
  password: z.string().min(8, "must have at least 8 characters").max(200),
});
export type RegisterRequest = z.infer<typeof RegisterRequest>;

export const RegistrationResult = z.object({
  verificationId: id,
  expiresAt: IsoTimestamp,
  /** The code itself; only a development service answers it. */
  devCode: text.optional(),
});
export type RegistrationResult = z.infer<typeof RegistrationResult>;

export const ConfirmEmailRequest = z.object({ verificationId: z.string().min(1), code: z.string().min(1).max(32) });
export type ConfirmEmailRequest = z.infer<typeof ConfirmEmailRequest>;

/** An e-mail sign-in; 10 failures per account (any address) and 50 per address in 15 minutes, then 429. */
export const EmailLoginRequest = z.object({ email: StoredText(1, 254), password: z.string().min(1).max(1000) });
export type EmailLoginRequest = z.infer<typeof EmailLoginRequest>;

/** The signed-in account as sign-in answers it. */
export const AuthUser = z.object({
  id,
  displayName: text,
  email: text.nullable().optional(),
  authProviders: z.array(text).optional(),
});
export type AuthUser = z.infer<typeof AuthUser>;

export const AuthResult = z.object({ token: text.min(20), user: AuthUser });
export type AuthResult = z.infer<typeof AuthResult>;

export const SteamSignInAttempt = z.object({ attemptId: id, authUrl: z.string().url() });
export type SteamSignInAttempt = z.infer<typeof SteamSignInAttempt>;

/** "complete" when the player finished; every other status means still waiting. */
export const SteamSignInPoll = z.object({ status: text, token: text.optional(), user: AuthUser.optional() });
export type SteamSignInPoll = z.infer<typeof SteamSignInPoll>;
export type SteamSignInStatus = SteamSignInPoll["status"];

/**
 * The development sign-in page's approval form: the Steam account's secret (which account it is), the name a
 * new account gets, and the page's own token. Fields it does not know are ignored.
 */
export const SteamApprovalForm = z
  .object({
    secret: z.string().min(8, "must have at least 8 characters").max(128, "must have at most 128 characters").optional(),
    persona: DisplayName.optional(),
    formToken: z.string().max(100).optional(),
  })
  .passthrough();

// ---------------------------------------------------------------------------------------------
// Profile, progression and factions
// ---------------------------------------------------------------------------------------------

export type RankedQueueId = (typeof RANKED_QUEUE_IDS)[number];

export const QueueRating = z.object({
  queueId: text,
  elo: z.number(),
  adjustedElo: z.number(),
  lastDelta: z.number().optional(),
  lastAdjustedDelta: z.number().optional(),
  wins: z.number(),
  losses: z.number(),
  visibleTier: text.optional(),
});
export type QueueRating = z.infer<typeof QueueRating>;

export const Onboarding = z.object({
  tutorialRecommended: z.boolean(),
  tutorialDismissed: z.boolean().optional(),
  tutorialCompleted: z.boolean().optional(),
});
export type Onboarding = z.infer<typeof Onboarding>;

/** PATCH /me/onboarding: the interface sends one of the two flags as true. */
export const OnboardingUpdate = z
  .object({ tutorialDismissed: z.boolean().optional(), tutorialCompleted: z.boolean().optional() })
  .strict()
  .refine((b) => b.tutorialDismissed !== undefined || b.tutorialCompleted !== undefined, "tutorialDismissed or tutorialCompleted is required");
export type OnboardingUpdate = z.infer<typeof OnboardingUpdate>;

export const Wallet = z.object({ softCurrency: z.number() });
export type Wallet = z.infer<typeof Wallet>;

export const QuestProgress = z.object({
  completed: z.boolean(),
  /** Absent or empty until the reward was paid. */
  rewardedAt: text.nullable().optional(),
  current: z.number().optional(),
  target: z.number().optional(),
});
export type QuestProgress = z.infer<typeof QuestProgress>;

export const Quest = z.object({ id, title: text, rewardCurrency: z.number(), progress: QuestProgress, description: text.optional() });
export type Quest = z.infer<typeof Quest>;

export const UnlockState = z.object({ unlocked: z.boolean(), reason: text, progress: z.number(), target: z.number() });
export type UnlockState = z.infer<typeof UnlockState>;

export const Unlocks = z.object({
  quickplay1v1: UnlockState,
  quickplayTeam: UnlockState,
  /** Per ranked queue id. */
  ranked: z.record(z.string(), UnlockState.optional()),
});
export type Unlocks = z.infer<typeof Unlocks>;

export const Progression = z.object({
  wallet: Wallet,
  quests: z.array(Quest),
  unlocks: Unlocks,
  accessibleFactionCount: z.number(),
  rankedRequiredFactionAccess: z.number(),
  rankedEligible: z.boolean().optional(),
  gamesPlayed: z.number().optional(),
});
export type Progression = z.infer<typeof Progression>;

export const PlayerProfile = z.object({
  id,
  displayName: text,
  ratings: z.array(QueueRating),
  onboarding: Onboarding,
  progression: Progression,
  email: text.nullable().optional(),
  authProviders: z.array(text).optional(),
});
export type PlayerProfile = z.infer<typeof PlayerProfile>;

export const FactionAccess = z.object({
  accessible: z.boolean(),
  owned: z.boolean(),
  freeRotation: z.boolean(),
  includedInBaseGame: z.boolean(),
  purchasable: z.boolean(),
  softPrice: z.number().optional(),
});
export type FactionAccess = z.infer<typeof FactionAccess>;

export const Faction = z.object({ id, index: z.number().int(), name: text, description: text, access: FactionAccess.optional() });
export type Faction = z.infer<typeof Faction>;

/** What a match did to the player's progression, as the post-game screen shows it. */
export const ProgressionDelta = z.object({ currencyEarned: z.number(), wallet: z.number(), completedQuests: z.array(text) });
export type ProgressionDelta = z.infer<typeof ProgressionDelta>;

// ---------------------------------------------------------------------------------------------
// Shop
// ---------------------------------------------------------------------------------------------

/** Answer of both store endpoints (the interface ignores it and reloads). */
export const StorePurchaseResult = z.object({ factionId: id, owned: z.boolean(), wallet: Wallet });
export type StorePurchaseResult = z.infer<typeof StorePurchaseResult>;

// ---------------------------------------------------------------------------------------------
// Friends
// ---------------------------------------------------------------------------------------------

export type Presence = "online" | "offline" | "in_lobby" | "in_match" | (string & {});

export const UserSummary = z.object({
  id,
  displayName: text,
  authProviders: z.array(text),
  /** Presence; read for friends only. */
  status: (text as z.ZodType<Presence>).optional(),
});
export type UserSummary = z.infer<typeof UserSummary>;

export const FriendshipStatus = z.enum(["pending", "accepted"]);
export type FriendshipStatus = z.infer<typeof FriendshipStatus>;
export const FriendshipDirection = z.enum(["incoming", "outgoing"]);
export type FriendshipDirection = z.infer<typeof FriendshipDirection>;

export const Friendship = z.object({
  id,
  status: knownText(FriendshipStatus),
  direction: knownText(FriendshipDirection).optional(),
  user: UserSummary,
  createdAt: IsoTimestamp.optional(),
});
export type Friendship = z.infer<typeof Friendship>;

/** A friend request; a player may send 20 an hour and 3 a day to the same player (429 past either). */
export const FriendRequestBody = z.object({ addresseeId: z.string().min(1) });
export type FriendRequestBody = z.infer<typeof FriendRequestBody>;

export const FriendshipUpdate = z.object({ status: z.literal("accepted") });
export type FriendshipUpdate = z.infer<typeof FriendshipUpdate>;

/** GET /users/search?q= */
export const UserSearchQuery = z.object({ q: SearchText.default("") });

// ---------------------------------------------------------------------------------------------
// Chat
// ---------------------------------------------------------------------------------------------

export const ChatThreadType = z.enum(["global", "lobby", "dm"]);
export type ChatThreadType = z.infer<typeof ChatThreadType>;

export const ChatMessagePreview = z.object({ senderDisplayName: text, body: text });
export type ChatMessagePreview = z.infer<typeof ChatMessagePreview>;

export const ChatThread = z.object({
  id,
  type: knownText(ChatThreadType),
  title: text,
  lobbyId: id.nullable().optional(),
  memberIds: z.array(id).optional(),
  lastMessage: ChatMessagePreview.nullable().optional(),
});
export type ChatThread = z.infer<typeof ChatThread>;

/**
 * GET /chat/threads?limit=&before=: the global thread, then lobby threads, then direct messages, each newest
 * activity first. `before` is the id of the last thread of the page before.
 */
export const ChatThreadsQuery = z.object({
  limit: z.coerce.number().int().min(1).max(CHAT_THREADS_PAGE).default(CHAT_THREADS_PAGE),
  before: z.string().min(1).max(200, "must have at most 200 characters").optional(),
});
export type ChatThreadsQuery = z.infer<typeof ChatThreadsQuery>;

export const ChatMessage = z.object({ id, senderId: id, senderDisplayName: text, body: text, createdAt: IsoTimestamp });
export type ChatMessage = z.infer<typeof ChatMessage>;

export const OpenDirectThreadRequest = z.object({ userId: z.string().min(1) });
export type OpenDirectThreadRequest = z.infer<typeof OpenDirectThreadRequest>;

/** A chat post; a player may post 20 a minute over all threads (429 past it). */
export const PostMessageRequest = z.object({
  body: z
    .string()
    .refine((b) => b.length <= MAX_MESSAGE_LENGTH, `must have at most ${MAX_MESSAGE_LENGTH} characters`)
    .refine((b) => b.trim().length > 0, "must not be empty")
    .refine((b) => !CHAT_CONTROL.test(b), "must not contain control characters other than line breaks and tabs"),
});
export type PostMessageRequest = z.infer<typeof PostMessageRequest>;

// ---------------------------------------------------------------------------------------------
// Releases and launcher updates
// ---------------------------------------------------------------------------------------------

const sha256Hex = z.string().regex(/^[0-9a-f]{64}$/);
export const ArchiveFormat = z.enum(["zip", "tar.gz"]);
export type ArchiveFormat = z.infer<typeof ArchiveFormat>;

export const ReleaseArtifactChunk = z.object({ index: z.number().int().min(0), url: z.string().url(), sha256: sha256Hex, size: z.number().optional() });
export type ReleaseArtifactChunk = z.infer<typeof ReleaseArtifactChunk>;

export const ReleaseArtifact = z.object({
  platform: text,
  kind: text,
  url: z.string().url(),
  sha256: sha256Hex,
  /** "zip" or "tar.gz"; absent and null mean "tar.gz". */
  archiveFormat: knownText(ArchiveFormat).nullable().optional(),
  /** Present and non-empty: download these instead of url. */
  chunks: z.array(ReleaseArtifactChunk).nullable().optional(),
  size: z.number().optional(),
});
export type ReleaseArtifact = z.infer<typeof ReleaseArtifact>;

export const ReleaseManifest = z.object({
  gameVersion: text,
  launcherVersion: text,
  artifacts: z.array(ReleaseArtifact),
  platform: text.optional(),
  publishedAt: IsoTimestamp.optional(),
});
export type ReleaseManifest = z.infer<typeof ReleaseManifest>;

/** Answer of /updates/launcher/{target}/{current_version} when a newer launcher exists (204 otherwise). */
export const LauncherUpdate = z.object({
  version: text,
  notes: text,
  pub_date: IsoTimestamp,
  url: z.string().url(),
  /** Base64 of the package's .minisig file. */
  signature: z.string().regex(/^[A-Za-z0-9+/]+=*$/),
});
export type LauncherUpdate = z.infer<typeof LauncherUpdate>;

// ---------------------------------------------------------------------------------------------
// Lobbies and launch tokens
// ---------------------------------------------------------------------------------------------

export const LobbyStatus = z.enum(["forming", "starting", "launched", "completed"]);
export type LobbyStatus = z.infer<typeof LobbyStatus>;
export const LobbyPrivacy = z.enum(["public", "friends", "private"]);
export type LobbyPrivacy = z.infer<typeof LobbyPrivacy>;
export type LobbySize = 1 | 2 | 3;
const lobbySize = z.number().int().min(1).max(3);

export const LobbyMember = z.object({
  userId: id,
  displayName: text,
  team: Team.nullable(),
  slot: z.number().int().nullable(),
  factionId: id.nullable(),
  ready: z.boolean(),
  isHost: z.boolean(),
});
export type LobbyMember = z.infer<typeof LobbyMember>;

export const Lobby = z.object({
  id,
  name: text,
  size: lobbySize,
  privacy: knownText(LobbyPrivacy),
  mapId: text,
  status: knownText(LobbyStatus),
  createdAt: IsoTimestamp,
  members: z.array(LobbyMember),
  hostUserId: id.optional(),
  matchId: id.nullable().optional(),
});
export type Lobby = z.infer<typeof Lobby>;

export const CreateLobbyRequest = z.object({
  name: LobbyName,
  size: lobbySize,
  privacy: knownText(LobbyPrivacy),
  mapId: knownText(z.enum(MAP_IDS)),
});
export type CreateLobbyRequest = z.infer<typeof CreateLobbyRequest>;

/** PATCH /lobbies/{id}/members/me: one of the two. */
export const LobbyMemberUpdate = z
  .object({ factionId: z.string().min(1).optional(), ready: z.boolean().optional() })
  .strict()
  .refine((b) => b.factionId !== undefined || b.ready !== undefined, "factionId or ready is required");
export type LobbyMemberUpdate = z.infer<typeof LobbyMemberUpdate>;

export const StartLobbyRequest = z.object({ hostAddress: HostAddress });
export type StartLobbyRequest = z.infer<typeof StartLobbyRequest>;

export type LaunchRole = "host" | "client" | (string & {});

export const LaunchToken = z.object({
  userId: id,
  matchId: id,
  token: text.min(20),
  role: text as z.ZodType<LaunchRole>,
  serverEndpoint: text,
  team: knownTeam,
  factionId: id,
  /** The match's factions as one text handed to the dedicated server, e.g. "9,0". */
  matchFactions: text,
  displayName: text,
});
export type LaunchToken = z.infer<typeof LaunchToken>;

/** Answer of POST /lobbies/{id}/start, POST /ranked/matches/{id}/launch and POST /single-player/matches. */
export const LaunchTokensResult = z.object({ launchTokens: z.array(LaunchToken), matchId: id.optional() });
export type LaunchTokensResult = z.infer<typeof LaunchTokensResult>;

/**
 * Answer of GET /lobbies/{id}/launch and GET /ranked/matches/{id}/launch. A player has one token per match:
 * every fetch answers the same one, honoured while the match runs.
 */
export const LaunchTokenResult = z.object({ launchToken: LaunchToken });
export type LaunchTokenResult = z.infer<typeof LaunchTokenResult>;

// ---------------------------------------------------------------------------------------------
// Ranked play
// ---------------------------------------------------------------------------------------------

export const RankedTicket = z.object({ queueId: text, queuedAt: IsoTimestamp, averageElo: z.number(), id: id.optional() });
export type RankedTicket = z.infer<typeof RankedTicket>;

export type RankedMatchStatus = "accepting" | "faction_select" | "launch_ready" | "canceled" | (string & {});

export const RankedMatchPlayer = z.object({ userId: id, displayName: text, isBot: z.boolean().optional(), elo: z.number().optional() });
export type RankedMatchPlayer = z.infer<typeof RankedMatchPlayer>;

export const RankedMatch = z.object({
  id,
  queueId: text,
  status: text as z.ZodType<RankedMatchStatus>,
  teamA: z.array(RankedMatchPlayer),
  teamB: z.array(RankedMatchPlayer),
  acceptedUserIds: z.array(id),
  factionSelections: z.record(id, id),
  acceptExpiresAt: IsoTimestamp,
  factionSelectExpiresAt: IsoTimestamp,
  matchId: id.nullable().optional(),
  cancelReason: text.nullable().optional(),
});
export type RankedMatch = z.infer<typeof RankedMatch>;

export const RankedSession = z.object({ ticket: RankedTicket.nullable().optional(), match: RankedMatch.nullable().optional() });
export type RankedSession = z.infer<typeof RankedSession>;

/** POST /ranked/queues/{id}/join: a ticket, or a match found at once (it has teamA). */
export const RankedJoinResult = z.union([RankedMatch, RankedTicket]);
export type RankedJoinResult = z.infer<typeof RankedJoinResult>;

export const RankedFactionRequest = z.object({ factionId: z.string().min(1) });
export type RankedFactionRequest = z.infer<typeof RankedFactionRequest>;

export const RankedLadderEntry = z.object({ rank: z.number().int(), userId: id, displayName: text, ladderElo: z.number() });
export type RankedLadderEntry = z.infer<typeof RankedLadderEntry>;

/** GET /ranked/ladders/{queueId}?limit=&adjusted= */
export const RankedLadderQuery = z.object({ limit: limit(10), adjusted: z.enum(["0", "1", "true", "false"]).optional() });

// ---------------------------------------------------------------------------------------------
// Single-player
// ---------------------------------------------------------------------------------------------

export const SinglePlayerMode = z.enum(SINGLE_PLAYER_MODES);
export type SinglePlayerMode = z.infer<typeof SinglePlayerMode>;

/**
 * POST /single-player/matches. The service sets the rounds to win per mode (3 for "tutorial", 13 for the
 * campaign stage and the other modes) and refuses a `roundsToWin` that differs; a run's report must then agree
 * with itself (outcome, score, rounds, at least 10 seconds a round). Only 10 runs per player and hour pay crowns.
 */
export const CreateSinglePlayerMatchRequest = z.object({
  mode: knownText(SinglePlayerMode),
  playerFactionId: z.string().min(1),
  enemyFactionId: z.string().min(1),
  roundsToWin: z.number().int().min(1).max(99),
});
export type CreateSinglePlayerMatchRequest = z.infer<typeof CreateSinglePlayerMatchRequest>;

export const SinglePlayerLadderEntry = z.object({
  matchId: id,
  rank: z.number().int(),
  displayName: text,
  bestRound: z.number().int(),
  goldSpent: z.number().int(),
  userId: id.optional(),
});
export type SinglePlayerLadderEntry = z.infer<typeof SinglePlayerLadderEntry>;

/** GET /single-player/ladders?mode=&limit= */
export const SinglePlayerLadderQuery = z.object({ mode: SinglePlayerMode.default("campaign"), limit: limit(10) });

/** GET /single-player/matches/history?mode=&userId=&matchId=&limit=: summaries, or with `matchId` that one run in full. */
export const SinglePlayerHistoryQuery = z.object({
  mode: SinglePlayerMode.optional(),
  userId: z.string().min(1).optional(),
  matchId: z.string().min(1).optional(),
  limit: limit(25),
});

// ---------------------------------------------------------------------------------------------
// Match records and battle reports
// ---------------------------------------------------------------------------------------------

// Every figure a game reports is a finite, non-negative number of sane size.
export const MAX_FIGURE = 1_000_000_000;
const figure = z.number().finite().min(0, "must not be negative").max(MAX_FIGURE, `must be at most ${MAX_FIGURE}`);
const count = figure.int();
/** The most rounds one report may carry: the game's longest format is first to 13, so 25 rounds at most. */
export const MAX_ROUNDS = 25;
/** The most player entries one round's stats may carry: both teams of a 3v3. */
export const MAX_ROUND_PLAYERS = 6;
/** The most unit types one player's round stats may list. */
export const MAX_UNIT_TYPES = 16;
/** The most purchases one run may report, both sides together. */
export const MAX_PURCHASES = 1000;
/** Names and ids inside a report: unit types, items, win reasons, player ids; under the one text rule, and may be empty. */
const reportName = StoredText(0, 64);

export const Score = z.object({ team0: count, team1: count });
export type Score = z.infer<typeof Score>;

export const MatchParticipant = z.object({ userId: id, displayName: text, team: knownTeam, factionId: id });
export type MatchParticipant = z.infer<typeof MatchParticipant>;

export const PlayerTotals = z.object({
  kills: figure,
  deaths: figure,
  damageDealt: figure,
  damageTaken: figure,
  unitsSpawned: figure,
  purchases: figure,
  goldSpent: figure,
  finalGold: figure,
});
export type PlayerTotals = z.infer<typeof PlayerTotals>;

export const MatchReportPlayer = MatchParticipant.extend({ totals: PlayerTotals });
export type MatchReportPlayer = z.infer<typeof MatchReportPlayer>;

export const UnitTypeStats = z.object({ unitType: reportName, unitsSpawned: figure, kills: figure, deaths: figure, damageDealt: figure, damageTaken: figure });
export type UnitTypeStats = z.infer<typeof UnitTypeStats>;

export const PlayerRoundStats = z.object({
  playerUserId: reportName,
  playerSlot: z.number().int().min(0),
  unitsSpawned: figure,
  kills: figure,
  deaths: figure,
  damageDealt: figure,
  damageTaken: figure,
  byUnitType: z.array(UnitTypeStats).max(MAX_UNIT_TYPES),
});
export type PlayerRoundStats = z.infer<typeof PlayerRoundStats>;

export const RoundReport = z.object({
  round: z.number().int().min(1),
  winnerTeam: Team.nullable().optional(),
  winReason: reportName.nullable().optional(),
  durationSeconds: figure,
  scoreAfterRound: Score,
  playerStats: z.array(PlayerRoundStats).max(MAX_ROUND_PLAYERS).optional(),
});
export type RoundReport = z.infer<typeof RoundReport>;

export const PurchaseType = z.enum(["unit", "tech", "armory"]);
export type PurchaseType = z.infer<typeof PurchaseType>;

export const PurchaseRecord = z.object({
  playerUserId: reportName,
  playerSlot: z.number().int().min(0),
  round: z.number().int().min(1),
  type: knownText(PurchaseType),
  itemName: reportName,
  itemId: reportName,
  /** Number or numeric text; absent counts 0. */
  cost: z.union([figure, z.string().regex(/^\d{1,9}(\.\d{1,6})?$/, "must be a non-negative number")]).optional(),
});
export type PurchaseRecord = z.infer<typeof PurchaseRecord>;

/** The dedicated server's result of a multiplayer match, as match records carry it. */
export const MatchReport = z.object({
  players: z.array(MatchReportPlayer),
  finalScore: Score,
  winnerTeam: Team.nullable().optional(),
  durationSeconds: figure,
  rounds: z.array(RoundReport).max(MAX_ROUNDS),
});
export type MatchReport = z.infer<typeof MatchReport>;

/**
 * What the dedicated server posts to POST /matches/{matchId}/report (bearer: the host's launch token);
 * the service takes names, teams and factions from the match's seats.
 */
export const MatchReportRequest = MatchReport.extend({
  players: z
    .array(z.object({ userId: reportName, displayName: reportName.optional(), team: Team.optional(), factionId: reportName.optional(), totals: PlayerTotals }))
    .max(MAX_ROUND_PLAYERS),
});
export type MatchReportRequest = z.infer<typeof MatchReportRequest>;

export type MatchStatus = "running" | "completed" | (string & {});
export type MatchKind = "lobby" | "ranked" | "singleplayer" | (string & {});

/** A ranked match's change to one player's ratings in its queue: `elo` ranks the duel, `adjustedElo` every other queue. */
export const RatingChange = z.object({ queueId: text, elo: z.number(), adjustedElo: z.number() });
export type RatingChange = z.infer<typeof RatingChange>;

/** A quest a match completed, and the crowns it paid. */
export const QuestReward = z.object({ title: text, rewardCurrency: z.number() });
export type QuestReward = z.infer<typeof QuestReward>;

/**
 * What a completed match paid the player who asks: crowns (quest rewards included), the quests it completed,
 * and for a ranked match the rating change. Absent for a match that paid nothing, e.g. one that never reported.
 */
export const MatchRewards = z.object({
  crownsEarned: z.number(),
  questRewards: z.array(QuestReward),
  ratingChange: RatingChange.nullable().optional(),
});
export type MatchRewards = z.infer<typeof MatchRewards>;

export const MatchRecord = z.object({
  id,
  status: text as z.ZodType<MatchStatus>,
  kind: text as z.ZodType<MatchKind>,
  singlePlayerMode: SinglePlayerMode.nullable().optional(),
  winnerTeam: Team.nullable().optional(),
  mapId: text,
  participants: z.array(MatchParticipant),
  report: MatchReport.nullable().optional(),
  createdAt: IsoTimestamp.optional(),
  completedAt: IsoTimestamp.nullable().optional(),
  lobbyId: id.nullable().optional(),
  rankedMatchId: id.nullable().optional(),
  /** The ranked queue of a ranked match. */
  queueId: text.nullable().optional(),
  /** The asking player's own rewards, once the match completed and if that player played it. */
  rewards: MatchRewards.nullable().optional(),
});
export type MatchRecord = z.infer<typeof MatchRecord>;

export const PlayedMatchKind = z.enum(["lobby", "ranked"]);
export type PlayedMatchKind = z.infer<typeof PlayedMatchKind>;

/**
 * One completed multiplayer match in the player's own history (GET /me/matches): the record without its
 * round-by-round report, with the final score and length; the full record is GET /matches/{id}.
 */
export const PlayedMatch = MatchRecord.omit({ report: true, singlePlayerMode: true }).extend({
  completedAt: IsoTimestamp,
  finalScore: Score.nullable().optional(),
  durationSeconds: z.number().nullable().optional(),
});
export type PlayedMatch = z.infer<typeof PlayedMatch>;

/**
 * GET /me/matches?kind=&limit=&before=: the caller's own completed lobby and ranked matches (one kind, or both
 * when absent), newest first. `before` is the id of the last match of the page before, which must be one of them.
 */
export const PlayedMatchesQuery = z.object({
  kind: PlayedMatchKind.optional(),
  limit: limit(25),
  before: z.string().min(1).max(64, "must have at most 64 characters").optional(),
});
export type PlayedMatchesQuery = z.infer<typeof PlayedMatchesQuery>;

/**
 * One reported single-player run, as history and leaderboards answer it. A list of runs carries each as a
 * summary, without `rounds` and `purchases`; a history request naming a `matchId` answers that run in full.
 */
export const SinglePlayerRun = z.object({
  id,
  matchId: id.optional(),
  mode: knownText(SinglePlayerMode).optional(),
  playerUserId: id,
  playerDisplayName: text,
  playerFactionId: id,
  enemyFactionId: id.nullable().optional(),
  won: z.boolean(),
  furthestRound: z.number().int(),
  goldSpent: z.number().int(),
  completedAt: IsoTimestamp,
  mapId: text,
  finalScore: Score.nullable().optional(),
  durationSeconds: z.number().nullable().optional(),
  finalGold: z.number().int(),
  rounds: z.array(RoundReport).optional(),
  purchases: z.array(PurchaseRecord).optional(),
});
export type SinglePlayerRun = z.infer<typeof SinglePlayerRun>;

/**
 * What the game client posts at the end of a single-player run to
 * POST /single-player/matches/{matchId}/report (bearer: the run's launch token).
 */
export const SinglePlayerRunReport = z.object({
  won: z.boolean(),
  furthestRound: z.number().int().min(1).max(MAX_ROUNDS),
  goldSpent: count,
  finalGold: count,
  durationSeconds: figure,
  finalScore: Score,
  mapId: StoredText(1, 64).optional(),
  rounds: z.array(RoundReport).max(MAX_ROUNDS),
  purchases: z.array(PurchaseRecord).max(MAX_PURCHASES),
});
export type SinglePlayerRunReport = z.infer<typeof SinglePlayerRunReport>;

/** Answer of both report endpoints. */
export const ReportAccepted = z.object({ matchId: id, status: text as z.ZodType<MatchStatus> });
export type ReportAccepted = z.infer<typeof ReportAccepted>;
