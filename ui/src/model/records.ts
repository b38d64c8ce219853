// The service's records come from the shared contracts package; the interface keeps no copy of its own.
export type {
  AuthResult,
  AuthUser,
  Faction,
  FactionAccess,
  LaunchToken,
  Lobby,
  LobbyMember,
  MatchRecord,
  PlayerProfile,
  ProgressionDelta,
  Quest,
  QueueRating,
  RegistrationResult,
  ReleaseArtifact,
  ReleaseManifest,
  SinglePlayerRun,
  SteamSignInAttempt,
  SteamSignInPoll,
  UnlockState,
} from '@korva/contracts';
export { DefaultFactions } from '@korva/contracts';
