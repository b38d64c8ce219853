// Records exchanged between the interface, the online service and the game client.
// JSON field names are the wire names; optional fields are ones the service may leave out.
// Keep additions backwards compatible: the interface and the stand-in service both compile against this file.

/** Every error answer of the service: status outside 2xx and this body. */
export interface ErrorBody {
  error: string;
}

/** Ids are text; instants are ISO 8601 text. */
export type Id = string;
export type IsoTimestamp = string;

// ---------------------------------------------------------------------------------------------
// Accounts and sign-in
// ---------------------------------------------------------------------------------------------

export interface RegisterRequest {
  email: string;
  displayName: string;
  password: string;
}

export interface RegistrationResult {
  verificationId: Id;
  expiresAt: IsoTimestamp;
  /** The code itself; only a development service answers it. */
  devCode?: string;
}

export interface ConfirmEmailRequest {
  verificationId: Id;
  code: string;
}

export interface EmailLoginRequest {
  email: string;
  password: string;
}

/** The signed-in account as sign-in answers it. */
export interface AuthUser {
  id: Id;
  displayName: string;
  email?: string | null;
  authProviders?: string[];
}

export interface AuthResult {
  token: string;
  user: AuthUser;
}

export interface SteamSignInAttempt {
  attemptId: Id;
  authUrl: string;
}

/** "complete" when the player finished; every other status means still waiting. */
export type SteamSignInStatus = "pending" | "complete" | (string & {});

export interface SteamSignInPoll {
  status: SteamSignInStatus;
  token?: string;
  user?: AuthUser;
}

// ---------------------------------------------------------------------------------------------
// Profile, progression and factions
// ---------------------------------------------------------------------------------------------

export const RANKED_QUEUE_IDS = ["ranked_1v1_solo", "ranked_3v3_solo", "ranked_3v3_team"] as const;
export type RankedQueueId = (typeof RANKED_QUEUE_IDS)[number];

export interface QueueRating {
  queueId: RankedQueueId | (string & {});
  elo: number;
  adjustedElo: number;
  lastDelta?: number;
  lastAdjustedDelta?: number;
  wins: number;
  losses: number;
  visibleTier?: string;
}

export interface Onboarding {
  tutorialRecommended: boolean;
  tutorialDismissed?: boolean;
  tutorialCompleted?: boolean;
}

export interface Wallet {
  softCurrency: number;
}

export interface QuestProgress {
  completed: boolean;
  /** Absent or empty until the reward was paid. */
  rewardedAt?: IsoTimestamp | null;
  current?: number;
  target?: number;
}

export interface Quest {
  id: Id;
  title: string;
  rewardCurrency: number;
  progress: QuestProgress;
  description?: string;
}

export interface UnlockState {
  unlocked: boolean;
  reason: string;
  progress: number;
  target: number;
}

export interface Unlocks {
  quickplay1v1: UnlockState;
  quickplayTeam: UnlockState;
  ranked: Partial<Record<RankedQueueId, UnlockState>> & Record<string, UnlockState | undefined>;
}

export interface Progression {
  wallet: Wallet;
  quests: Quest[];
  unlocks: Unlocks;
  accessibleFactionCount: number;
  rankedRequiredFactionAccess: number;
  rankedEligible?: boolean;
  gamesPlayed?: number;
}

export interface PlayerProfile {
  id: Id;
  displayName: string;
  ratings: QueueRating[];
  onboarding: Onboarding;
  progression: Progression;
  email?: string | null;
  authProviders?: string[];
}

/** PATCH /me/onboarding: the interface sends one of the two flags as true. */
export interface OnboardingUpdate {
  tutorialDismissed?: boolean;
  tutorialCompleted?: boolean;
}

export interface FactionAccess {
  accessible: boolean;
  owned: boolean;
  freeRotation: boolean;
  includedInBaseGame: boolean;
  purchasable: boolean;
  softPrice?: number;
}

export interface Faction {
  id: Id;
  index: number;
  name: string;
  description: string;
  access?: FactionAccess;
}

/** The built-in catalogue, in display order; no access data. */
export const DefaultFactions: readonly Faction[] = [
  { index: 0, id: "undead", name: "Undead", description: "Relentless attrition and grave-bound armies." },
  { index: 1, id: "barbarians", name: "Barbarians", description: "Fast raiders and brutal melee pressure." },
  { index: 2, id: "high-elves", name: "High Elves", description: "Precise ranged units and arcane upgrades." },
  { index: 3, id: "night-elves", name: "Night Elves", description: "Skirmishers, poison, and shadow mobility." },
  { index: 4, id: "western-kingdoms", name: "Western Kingdoms", description: "Disciplined lines, knights, and paladin orders." },
  { index: 5, id: "dwarves", name: "Dwarves", description: "Durable infantry, smithing, and mountain defenses." },
  { index: 6, id: "orcs", name: "Orcs", description: "War drums, wolf riders, and overwhelming assaults." },
  { index: 7, id: "undead-alt", name: "Undead (Alt Slot)", description: "Second scene slot currently bound to Undead." },
  { index: 8, id: "wood-elves", name: "Wood Elves", description: "Forest archers, outriders, and wild hunt upgrades." },
  { index: 9, id: "tidescale", name: "Tidescale", description: "Dragon-folk units and tidebound magic." },
];

/** What a match did to the player's progression, as the post-game screen shows it. */
export interface ProgressionDelta {
  currencyEarned: number;
  wallet: number;
  completedQuests: string[];
}

// ---------------------------------------------------------------------------------------------
// Shop
// ---------------------------------------------------------------------------------------------

/** Answer of both store endpoints (the interface ignores it and reloads). */
export interface StorePurchaseResult {
  factionId: Id;
  owned: boolean;
  wallet: Wallet;
}

// ---------------------------------------------------------------------------------------------
// Friends
// ---------------------------------------------------------------------------------------------

export type Presence = "online" | "offline" | "in_lobby" | "in_match" | (string & {});

export interface UserSummary {
  id: Id;
  displayName: string;
  authProviders: string[];
  /** Presence; read for friends only. */
  status?: Presence;
}

export type FriendshipStatus = "pending" | "accepted";
export type FriendshipDirection = "incoming" | "outgoing";

export interface Friendship {
  id: Id;
  status: FriendshipStatus | (string & {});
  direction?: FriendshipDirection | (string & {});
  user: UserSummary;
  createdAt?: IsoTimestamp;
}

export interface FriendRequestBody {
  addresseeId: Id;
}

export interface FriendshipUpdate {
  status: "accepted";
}

// ---------------------------------------------------------------------------------------------
// Chat
// ---------------------------------------------------------------------------------------------

export type ChatThreadType = "global" | "lobby" | "dm";

export interface ChatMessagePreview {
  senderDisplayName: string;
  body: string;
}

export interface ChatThread {
  id: Id;
  type: ChatThreadType | (string & {});
  title: string;
  lobbyId?: Id | null;
  memberIds?: Id[];
  lastMessage?: ChatMessagePreview | null;
}

export interface ChatMessage {
  id: Id;
  senderId: Id;
  senderDisplayName: string;
  body: string;
  createdAt: IsoTimestamp;
}

export interface OpenDirectThreadRequest {
  userId: Id;
}

export interface PostMessageRequest {
  body: string;
}

// ---------------------------------------------------------------------------------------------
// Releases and launcher updates
// ---------------------------------------------------------------------------------------------

export interface ReleaseArtifactChunk {
  index: number;
  url: string;
  sha256: string;
  size?: number;
}

export interface ReleaseArtifact {
  platform: string;
  kind: string;
  url: string;
  sha256: string;
  /** "zip" or "tar.gz"; absent and null mean "tar.gz". */
  archiveFormat?: string | null;
  /** Present and non-empty: download these instead of url. */
  chunks?: ReleaseArtifactChunk[] | null;
  size?: number;
}

export interface ReleaseManifest {
  gameVersion: string;
  launcherVersion: string;
  artifacts: ReleaseArtifact[];
  platform?: string;
  publishedAt?: IsoTimestamp;
}

/** Answer of /updates/launcher/{target}/{current_version} when a newer launcher exists (204 otherwise). */
export interface LauncherUpdate {
  version: string;
  notes: string;
  pub_date: IsoTimestamp;
  url: string;
  /** Base64 of the package's .minisig file. */
  signature: string;
}

// ---------------------------------------------------------------------------------------------
// Lobbies and launch tokens
// ---------------------------------------------------------------------------------------------

export type LobbyStatus = "forming" | "starting" | "launched" | "completed";
export type LobbyPrivacy = "public" | "friends" | "private";
export type LobbySize = 1 | 2 | 3;
export type Team = 0 | 1;

export interface LobbyMember {
  userId: Id;
  displayName: string;
  team: Team | null;
  slot: number | null;
  factionId: Id | null;
  ready: boolean;
  isHost: boolean;
}

export interface Lobby {
  id: Id;
  name: string;
  size: LobbySize | number;
  privacy: LobbyPrivacy | (string & {});
  mapId: string;
  status: LobbyStatus | (string & {});
  createdAt: IsoTimestamp;
  members: LobbyMember[];
  hostUserId?: Id;
  matchId?: Id | null;
}

export interface CreateLobbyRequest {
  name: string;
  size: number;
  privacy: LobbyPrivacy | (string & {});
  mapId: string;
}

/** PATCH /lobbies/{id}/members/me: one of the two. */
export interface LobbyMemberUpdate {
  factionId?: Id;
  ready?: boolean;
}

export interface StartLobbyRequest {
  hostAddress: string;
}

export type LaunchRole = "host" | "client" | (string & {});

export interface LaunchToken {
  userId: Id;
  matchId: Id;
  token: string;
  role: LaunchRole;
  serverEndpoint: string;
  team: Team | number;
  factionId: Id;
  /** The match's factions as one text handed to the dedicated server, e.g. "9,0". */
  matchFactions: string;
  displayName: string;
}

/** Answer of POST /lobbies/{id}/start, POST /ranked/matches/{id}/launch and POST /single-player/matches. */
export interface LaunchTokensResult {
  launchTokens: LaunchToken[];
  matchId?: Id;
}

/** Answer of GET /lobbies/{id}/launch and GET /ranked/matches/{id}/launch. */
export interface LaunchTokenResult {
  launchToken: LaunchToken;
}

// ---------------------------------------------------------------------------------------------
// Ranked play
// ---------------------------------------------------------------------------------------------

export interface RankedTicket {
  queueId: RankedQueueId | (string & {});
  queuedAt: IsoTimestamp;
  averageElo: number;
  id?: Id;
}

export type RankedMatchStatus = "accepting" | "faction_select" | "launch_ready" | "canceled" | (string & {});

export interface RankedMatchPlayer {
  userId: Id;
  displayName: string;
  isBot?: boolean;
  elo?: number;
}

export interface RankedMatch {
  id: Id;
  queueId: RankedQueueId | (string & {});
  status: RankedMatchStatus;
  teamA: RankedMatchPlayer[];
  teamB: RankedMatchPlayer[];
  acceptedUserIds: Id[];
  factionSelections: Record<Id, Id>;
  acceptExpiresAt: IsoTimestamp;
  factionSelectExpiresAt: IsoTimestamp;
  matchId?: Id | null;
  cancelReason?: string | null;
}

export interface RankedSession {
  ticket?: RankedTicket | null;
  match?: RankedMatch | null;
}

/** POST /ranked/queues/{id}/join: a ticket, or a match found at once (it has teamA). */
export type RankedJoinResult = RankedTicket | RankedMatch;

export interface RankedFactionRequest {
  factionId: Id;
}

export interface RankedLadderEntry {
  rank: number;
  userId: Id;
  displayName: string;
  ladderElo: number;
}

// ---------------------------------------------------------------------------------------------
// Single-player
// ---------------------------------------------------------------------------------------------

export const SINGLE_PLAYER_MODES = ["campaign", "tutorial", "assault", "holdout"] as const;
export type SinglePlayerMode = (typeof SINGLE_PLAYER_MODES)[number];

export interface CreateSinglePlayerMatchRequest {
  mode: SinglePlayerMode | (string & {});
  playerFactionId: Id;
  enemyFactionId: Id;
  roundsToWin: number;
}

export interface SinglePlayerLadderEntry {
  matchId: Id;
  rank: number;
  displayName: string;
  bestRound: number;
  goldSpent: number;
  userId?: Id;
}

// ---------------------------------------------------------------------------------------------
// Match records and battle reports
// ---------------------------------------------------------------------------------------------

export interface Score {
  team0: number;
  team1: number;
}

export interface MatchParticipant {
  userId: Id;
  displayName: string;
  team: Team | number;
  factionId: Id;
}

export interface PlayerTotals {
  kills: number;
  deaths: number;
  damageDealt: number;
  damageTaken: number;
  unitsSpawned: number;
  purchases: number;
  goldSpent: number;
  finalGold: number;
}

export interface MatchReportPlayer extends MatchParticipant {
  totals: PlayerTotals;
}

export interface UnitTypeStats {
  unitType: string;
  unitsSpawned: number;
  kills: number;
  deaths: number;
  damageDealt: number;
  damageTaken: number;
}

export interface PlayerRoundStats {
  playerUserId: Id;
  playerSlot: number;
  unitsSpawned: number;
  kills: number;
  deaths: number;
  damageDealt: number;
  damageTaken: number;
  byUnitType: UnitTypeStats[];
}

export interface RoundReport {
  round: number;
  winnerTeam?: Team | null;
  winReason?: string | null;
  durationSeconds: number;
  scoreAfterRound: Score;
  playerStats?: PlayerRoundStats[];
}

export type PurchaseType = "unit" | "tech" | "armory";

export interface PurchaseRecord {
  playerUserId: Id;
  playerSlot: number;
  round: number;
  type: PurchaseType | (string & {});
  itemName: string;
  itemId: string;
  /** Number or numeric text; absent counts 0. */
  cost?: number | string;
}

/** The dedicated server's result of a multiplayer match. */
export interface MatchReport {
  players: MatchReportPlayer[];
  finalScore: Score;
  winnerTeam?: Team | null;
  durationSeconds: number;
  rounds: RoundReport[];
}

export type MatchStatus = "running" | "completed" | (string & {});
export type MatchKind = "lobby" | "ranked" | "singleplayer" | (string & {});

export interface MatchRecord {
  id: Id;
  status: MatchStatus;
  kind: MatchKind;
  singlePlayerMode?: SinglePlayerMode | null;
  winnerTeam?: Team | null;
  mapId: string;
  participants: MatchParticipant[];
  report?: MatchReport | null;
  createdAt?: IsoTimestamp;
  completedAt?: IsoTimestamp | null;
  lobbyId?: Id | null;
  rankedMatchId?: Id | null;
}

/** One reported single-player run, as history and leaderboards answer it. */
export interface SinglePlayerRun {
  id: Id;
  matchId?: Id;
  mode?: SinglePlayerMode | (string & {});
  playerUserId: Id;
  playerDisplayName: string;
  playerFactionId: Id;
  enemyFactionId?: Id | null;
  won: boolean;
  furthestRound: number;
  goldSpent: number;
  completedAt: IsoTimestamp;
  mapId: string;
  finalScore?: Score | null;
  durationSeconds?: number | null;
  finalGold: number;
  rounds?: RoundReport[];
  purchases?: PurchaseRecord[];
}

/**
 * What the game client posts at the end of a single-player run to
 * POST /single-player/matches/{matchId}/report (bearer: the run's launch token).
 */
export interface SinglePlayerRunReport {
  won: boolean;
  furthestRound: number;
  goldSpent: number;
  finalGold: number;
  durationSeconds: number;
  finalScore: Score;
  mapId?: string;
  rounds: RoundReport[];
  purchases: PurchaseRecord[];
}

/** Answer of both report endpoints. */
export interface ReportAccepted {
  matchId: Id;
  status: MatchStatus;
}

// ---------------------------------------------------------------------------------------------
// The endpoint catalogue: request and answer records per operation
// ---------------------------------------------------------------------------------------------

type NoBody = undefined;
type EmptyObject = Record<string, never>;

/** Each operation's method, path pattern, body and answer; the interface's wrappers and the service follow it. */
export interface ServiceEndpoints {
  register: { method: "POST"; path: "/auth/email/register"; body: RegisterRequest; answer: RegistrationResult };
  confirmEmail: { method: "POST"; path: "/auth/email/confirm"; body: ConfirmEmailRequest; answer: AuthResult };
  loginWithEmail: { method: "POST"; path: "/auth/email/login"; body: EmailLoginRequest; answer: AuthResult };
  startSteamSignIn: { method: "POST"; path: "/auth/steam/start"; body: EmptyObject; answer: SteamSignInAttempt };
  pollSteamSignIn: { method: "GET"; path: "/auth/steam/poll/:attemptId"; body: NoBody; answer: SteamSignInPoll };
  getProfile: { method: "GET"; path: "/me/profile"; body: NoBody; answer: PlayerProfile };
  updateOnboarding: { method: "PATCH"; path: "/me/onboarding"; body: OnboardingUpdate; answer: PlayerProfile };
  listFactions: { method: "GET"; path: "/factions"; body: NoBody; answer: Faction[] };
  buyFactionWithCurrency: { method: "POST"; path: "/store/factions/:factionId/buy"; body: NoBody; answer: StorePurchaseResult };
  buyFactionWithCash: { method: "POST"; path: "/store/factions/:factionId/cash"; body: EmptyObject; answer: StorePurchaseResult };
  searchUsers: { method: "GET"; path: "/users/search"; body: NoBody; answer: UserSummary[] };
  listFriends: { method: "GET"; path: "/friends"; body: NoBody; answer: Friendship[] };
  sendFriendRequest: { method: "POST"; path: "/friends"; body: FriendRequestBody; answer: Friendship };
  acceptFriendRequest: { method: "PATCH"; path: "/friends/:friendshipId"; body: FriendshipUpdate; answer: Friendship };
  deleteFriendship: { method: "DELETE"; path: "/friends/:friendshipId"; body: NoBody; answer: { deleted: true; id: Id } };
  listChatThreads: { method: "GET"; path: "/chat/threads"; body: NoBody; answer: ChatThread[] };
  openDirectThread: { method: "POST"; path: "/chat/threads/dm"; body: OpenDirectThreadRequest; answer: ChatThread };
  listMessages: { method: "GET"; path: "/chat/threads/:threadId/messages"; body: NoBody; answer: ChatMessage[] };
  postMessage: { method: "POST"; path: "/chat/threads/:threadId/messages"; body: PostMessageRequest; answer: ChatMessage };
  getLatestRelease: { method: "GET"; path: "/releases/latest"; body: NoBody; answer: ReleaseManifest };
  listLobbies: { method: "GET"; path: "/lobbies"; body: NoBody; answer: Lobby[] };
  createLobby: { method: "POST"; path: "/lobbies"; body: CreateLobbyRequest; answer: Lobby };
  joinLobby: { method: "POST"; path: "/lobbies/:lobbyId/join"; body: NoBody; answer: Lobby };
  updateLobbyMember: { method: "PATCH"; path: "/lobbies/:lobbyId/members/me"; body: LobbyMemberUpdate; answer: Lobby };
  startLobby: { method: "POST"; path: "/lobbies/:lobbyId/start"; body: StartLobbyRequest; answer: LaunchTokensResult };
  getLobbyLaunch: { method: "GET"; path: "/lobbies/:lobbyId/launch"; body: NoBody; answer: LaunchTokenResult };
  getMatch: { method: "GET"; path: "/matches/:matchId"; body: NoBody; answer: MatchRecord };
  joinRankedQueue: { method: "POST"; path: "/ranked/queues/:queueId/join"; body: EmptyObject; answer: RankedJoinResult };
  getRankedSession: { method: "GET"; path: "/ranked/session"; body: NoBody; answer: RankedSession };
  leaveRankedQueue: { method: "POST"; path: "/ranked/queue/leave"; body: NoBody; answer: RankedSession };
  acceptRankedMatch: { method: "POST"; path: "/ranked/matches/:rankedMatchId/accept"; body: NoBody; answer: RankedMatch };
  lockRankedFaction: { method: "POST"; path: "/ranked/matches/:rankedMatchId/faction"; body: RankedFactionRequest; answer: RankedMatch };
  launchRankedMatch: { method: "POST"; path: "/ranked/matches/:rankedMatchId/launch"; body: NoBody; answer: LaunchTokensResult };
  getRankedLaunch: { method: "GET"; path: "/ranked/matches/:rankedMatchId/launch"; body: NoBody; answer: LaunchTokenResult };
  getRankedLadder: { method: "GET"; path: "/ranked/ladders/:queueId"; body: NoBody; answer: RankedLadderEntry[] };
  createSinglePlayerMatch: { method: "POST"; path: "/single-player/matches"; body: CreateSinglePlayerMatchRequest; answer: LaunchTokensResult };
  getSinglePlayerLadder: { method: "GET"; path: "/single-player/ladders"; body: NoBody; answer: SinglePlayerLadderEntry[] };
  getSinglePlayerHistory: { method: "GET"; path: "/single-player/matches/history"; body: NoBody; answer: SinglePlayerRun[] };
  // Called by the game client, not the interface.
  reportMatch: { method: "POST"; path: "/matches/:matchId/report"; body: MatchReport; answer: ReportAccepted };
  reportSinglePlayerRun: { method: "POST"; path: "/single-player/matches/:matchId/report"; body: SinglePlayerRunReport; answer: ReportAccepted };
}

export type ServiceOperation = keyof ServiceEndpoints;
export type RequestBody<Op extends ServiceOperation> = ServiceEndpoints[Op]["body"];
export type Answer<Op extends ServiceOperation> = ServiceEndpoints[Op]["answer"];
