import type { Answer, AuthUser, SteamSignInAttempt } from '@korva/contracts';
import type { PendingEmailVerification } from '../api/auth';

export type { PendingEmailVerification };

// A Steam attempt is asked after this often, and given up after this long.
export const SteamPollIntervalMs = 2000;
export const SteamDeadlineMs = 600_000;

// How a Steam attempt the shell watched ended; nothing is reported once the watch was stopped.
export type SteamOutcome = { kind: 'complete'; user: AuthUser | undefined } | { kind: 'expired' } | { kind: 'failed'; failure: unknown };

// What the sign-in screen may ask of the shell: the remembered e-mail and pending verification, the e-mail steps,
// and the Steam attempt, whose poll runs on the shell's clock.
export interface SignInActions {
  pendingVerification: () => PendingEmailVerification | null;
  forgetPendingVerification: () => void;
  rememberedEmail: () => string;
  register: (email: string, displayName: string, password: string) => Promise<Answer<'register'>>;
  confirmEmail: (verificationId: string, code: string) => Promise<Answer<'confirmEmail'>>;
  loginWithEmail: (email: string, password: string) => Promise<Answer<'loginWithEmail'>>;
  startSteam: () => Promise<SteamSignInAttempt>;
  // Answers the function that stops watching.
  watchSteam: (attemptId: string, ended: (outcome: SteamOutcome) => void) => () => void;
}
