// Records exchanged between the interface, the online service and the game client.
// JSON field names are the wire names; optional fields are ones the service may leave out.
// The record types are inferred from the runtime schemas in schemas.ts (imported by the service as
// "@korva/contracts/schemas"); this entry point stays free of zod so the interface's bundle carries none.
// Keep additions backwards compatible: the interface and the stand-in service both compile against this package.
import type {
  AuthResult,
  ChatMessage,
  ChatThread,
  ConfirmEmailRequest,
  CreateLobbyRequest,
  CreateSinglePlayerMatchRequest,
  EmailLoginRequest,
  Faction,
  FriendRequestBody,
  Friendship,
  FriendshipUpdate,
  LaunchTokenResult,
  LaunchTokensResult,
  Lobby,
  LobbyMemberUpdate,
  MatchRecord,
  MatchReportRequest,
  OnboardingUpdate,
  OpenDirectThreadRequest,
  PlayedMatch,
  PlayerProfile,
  PostMessageRequest,
  RankedFactionRequest,
  RankedJoinResult,
  RankedLadderEntry,
  RankedMatch,
  RankedSession,
  RegisterRequest,
  RegistrationResult,
  ReleaseManifest,
  ReportAccepted,
  SinglePlayerLadderEntry,
  SinglePlayerRun,
  SinglePlayerRunReport,
  StartLobbyRequest,
  SteamSignInAttempt,
  SteamSignInPoll,
  StorePurchaseResult,
  UserSummary,
} from "./schemas.js";

export type * from "./schemas.js";

/** Ids are text; instants are ISO 8601 text. */
export type Id = string;
export type IsoTimestamp = string;

export { CHAT_PREVIEW_LENGTH, CHAT_THREADS_PAGE, MAP_IDS, MAX_MESSAGE_LENGTH, RANKED_QUEUE_IDS, SINGLE_PLAYER_MODES } from "./constants.js";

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

// ---------------------------------------------------------------------------------------------
// The endpoint catalogue: method, path, path parameters, request and answer records per operation
// ---------------------------------------------------------------------------------------------

type NoBody = undefined;
type EmptyObject = Record<string, never>;
export type HttpMethod = "GET" | "POST" | "PATCH" | "DELETE";

/** Each operation's method and path pattern; `:name` is a path parameter. The interface's client is built from it. */
export const SERVICE_ROUTES = {
  register: { method: "POST", path: "/auth/email/register" },
  confirmEmail: { method: "POST", path: "/auth/email/confirm" },
  loginWithEmail: { method: "POST", path: "/auth/email/login" },
  startSteamSignIn: { method: "POST", path: "/auth/steam/start" },
  pollSteamSignIn: { method: "GET", path: "/auth/steam/poll/:attemptId" },
  getProfile: { method: "GET", path: "/me/profile" },
  updateOnboarding: { method: "PATCH", path: "/me/onboarding" },
  listFactions: { method: "GET", path: "/factions" },
  buyFactionWithCurrency: { method: "POST", path: "/store/factions/:factionId/buy" },
  buyFactionWithCash: { method: "POST", path: "/store/factions/:factionId/cash" },
  searchUsers: { method: "GET", path: "/users/search" },
  listFriends: { method: "GET", path: "/friends" },
  sendFriendRequest: { method: "POST", path: "/friends" },
  acceptFriendRequest: { method: "PATCH", path: "/friends/:friendshipId" },
  deleteFriendship: { method: "DELETE", path: "/friends/:friendshipId" },
  listChatThreads: { method: "GET", path: "/chat/threads" },
  openDirectThread: { method: "POST", path: "/chat/threads/dm" },
  listMessages: { method: "GET", path: "/chat/threads/:threadId/messages" },
  postMessage: { method: "POST", path: "/chat/threads/:threadId/messages" },
  getLatestRelease: { method: "GET", path: "/releases/latest" },
  listLobbies: { method: "GET", path: "/lobbies" },
  createLobby: { method: "POST", path: "/lobbies" },
  joinLobby: { method: "POST", path: "/lobbies/:lobbyId/join" },
  updateLobbyMember: { method: "PATCH", path: "/lobbies/:lobbyId/members/me" },
  startLobby: { method: "POST", path: "/lobbies/:lobbyId/start" },
  getLobbyLaunch: { method: "GET", path: "/lobbies/:lobbyId/launch" },
  getMatch: { method: "GET", path: "/matches/:matchId" },
  joinRankedQueue: { method: "POST", path: "/ranked/queues/:queueId/join" },
  getRankedSession: { method: "GET", path: "/ranked/session" },
  leaveRankedQueue: { method: "POST", path: "/ranked/queue/leave" },
  acceptRankedMatch: { method: "POST", path: "/ranked/matches/:rankedMatchId/accept" },
  lockRankedFaction: { method: "POST", path: "/ranked/matches/:rankedMatchId/faction" },
  launchRankedMatch: { method: "POST", path: "/ranked/matches/:rankedMatchId/launch" },
  getRankedLaunch: { method: "GET", path: "/ranked/matches/:rankedMatchId/launch" },
  getRankedLadder: { method: "GET", path: "/ranked/ladders/:queueId" },
  createSinglePlayerMatch: { method: "POST", path: "/single-player/matches" },
  getSinglePlayerLadder: { method: "GET", path: "/single-player/ladders" },
  getSinglePlayerHistory: { method: "GET", path: "/single-player/matches/history" },
  listPlayedMatches: { method: "GET", path: "/me/matches" },
  // Called by the game client, not the interface.
  reportMatch: { method: "POST", path: "/matches/:matchId/report" },
  reportSinglePlayerRun: { method: "POST", path: "/single-player/matches/:matchId/report" },
} as const satisfies Record<string, { method: HttpMethod; path: `/${string}` }>;

export type ServiceOperation = keyof typeof SERVICE_ROUTES;

/** Each operation's request body and answer. */
interface ServiceRecords {
  register: { body: RegisterRequest; answer: RegistrationResult };
  confirmEmail: { body: ConfirmEmailRequest; answer: AuthResult };
  loginWithEmail: { body: EmailLoginRequest; answer: AuthResult };
  startSteamSignIn: { body: EmptyObject; answer: SteamSignInAttempt };
  pollSteamSignIn: { body: NoBody; answer: SteamSignInPoll };
  getProfile: { body: NoBody; answer: PlayerProfile };
  updateOnboarding: { body: OnboardingUpdate; answer: PlayerProfile };
  listFactions: { body: NoBody; answer: Faction[] };
  buyFactionWithCurrency: { body: NoBody; answer: StorePurchaseResult };
  buyFactionWithCash: { body: EmptyObject; answer: StorePurchaseResult };
  searchUsers: { body: NoBody; answer: UserSummary[] };
  listFriends: { body: NoBody; answer: Friendship[] };
  sendFriendRequest: { body: FriendRequestBody; answer: Friendship };
  acceptFriendRequest: { body: FriendshipUpdate; answer: Friendship };
  deleteFriendship: { body: NoBody; answer: { deleted: true; id: Id } };
  listChatThreads: { body: NoBody; answer: ChatThread[] };
  openDirectThread: { body: OpenDirectThreadRequest; answer: ChatThread };
  listMessages: { body: NoBody; answer: ChatMessage[] };
  postMessage: { body: PostMessageRequest; answer: ChatMessage };
  getLatestRelease: { body: NoBody; answer: ReleaseManifest };
  listLobbies: { body: NoBody; answer: Lobby[] };
  createLobby: { body: CreateLobbyRequest; answer: Lobby };
  joinLobby: { body: NoBody; answer: Lobby };
  updateLobbyMember: { body: LobbyMemberUpdate; answer: Lobby };
  startLobby: { body: StartLobbyRequest; answer: LaunchTokensResult };
  getLobbyLaunch: { body: NoBody; answer: LaunchTokenResult };
  getMatch: { body: NoBody; answer: MatchRecord };
  joinRankedQueue: { body: EmptyObject; answer: RankedJoinResult };
  getRankedSession: { body: NoBody; answer: RankedSession };
  leaveRankedQueue: { body: NoBody; answer: RankedSession };
  acceptRankedMatch: { body: NoBody; answer: RankedMatch };
  lockRankedFaction: { body: RankedFactionRequest; answer: RankedMatch };
  launchRankedMatch: { body: NoBody; answer: LaunchTokensResult };
  getRankedLaunch: { body: NoBody; answer: LaunchTokenResult };
  getRankedLadder: { body: NoBody; answer: RankedLadderEntry[] };
  createSinglePlayerMatch: { body: CreateSinglePlayerMatchRequest; answer: LaunchTokensResult };
  getSinglePlayerLadder: { body: NoBody; answer: SinglePlayerLadderEntry[] };
  getSinglePlayerHistory: { body: NoBody; answer: SinglePlayerRun[] };
  listPlayedMatches: { body: NoBody; answer: PlayedMatch[] };
  // Called by the game client, not the interface.
  reportMatch: { body: MatchReportRequest; answer: ReportAccepted };
  reportSinglePlayerRun: { body: SinglePlayerRunReport; answer: ReportAccepted };
}

/** Each operation's method, path pattern, body and answer; the interface's client and the service follow it. */
export type ServiceEndpoints = { [Op in ServiceOperation]: (typeof SERVICE_ROUTES)[Op] & ServiceRecords[Op] };

export type RequestBody<Op extends ServiceOperation> = ServiceEndpoints[Op]["body"];
export type Answer<Op extends ServiceOperation> = ServiceEndpoints[Op]["answer"];

type ParamNames<Path extends string> = Path extends `${string}:${infer Name}/${infer Rest}`
  ? Name | ParamNames<`/${Rest}`>
  : Path extends `${string}:${infer Name}`
    ? Name
    : never;
/** The path parameters of an operation, by name: `PathParams<"joinLobby">` is `{ lobbyId: string }`. */
export type PathParams<Op extends ServiceOperation> = { [Name in ParamNames<(typeof SERVICE_ROUTES)[Op]["path"]>]: string };

/**
 * The path of `op` with every parameter percent-encoded as one whole segment (slashes, "?", "#" and
 * spaces included). Empty, "." and ".." are refused: a URL parser would drop or climb such a segment
 * whether or not its dots are encoded, and the request would reach another endpoint.
 */
export function servicePath<Op extends ServiceOperation>(op: Op, params: PathParams<Op>): string {
  const values = params as Record<string, unknown>;
  return SERVICE_ROUTES[op].path.replace(/:(\w+)/g, (_, name: string) => {
    const value = values[name];
    if (typeof value !== "string") throw new Error(`${op}: the path parameter ${name} is missing`);
    if (value === "" || value === "." || value === "..") throw new Error(`${op}: ${JSON.stringify(value)} is not a usable ${name}`);
    return encodeURIComponent(value);
  });
}
