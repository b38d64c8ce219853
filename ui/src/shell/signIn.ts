import type { AuthUser } from '@korva/contracts';
import { readPendingVerification, readRememberedEmail, removePendingVerification } from '../api/auth';
import { SteamDeadlineMs, SteamPollIntervalMs } from '../model/auth';
import type { SignInActions, SteamOutcome } from '../model/auth';
import { failureText } from '../model/failure';
import type { PurchaseKind } from '../model/factions';
import type { Faction } from '../model/records';
import type { Shell } from './types';

// The shell switches views only once the profile is in hand; the lobby list may follow later.
export async function completeSignIn(shell: Shell, user: AuthUser): Promise<void> {
  const { store, deps } = shell;
  const profile = await deps.service.getProfile();
  store.getState().actions.signedIn(user, profile);
  try {
    store.getState().actions.lobbiesLoaded(await deps.service.listLobbies());
  } catch {
    // The screen is gone by now; the shell's polling fills the list.
  }
}

export async function dismissBootcamp(shell: Shell): Promise<void> {
  const { actions } = shell.store.getState();
  try {
    actions.profileChanged(await shell.deps.service.updateOnboarding({ tutorialDismissed: true }));
    actions.showStatus('Bootcamp recommendation dismissed');
  } catch (failure) {
    actions.showStatus(failureText(failure, 'Could not update Bootcamp preference'), 'failure');
  }
}

// A purchase changes the wallet and what the player may use: the profile and the factions both come again,
// and the shell keeps them only once both arrived for the session that bought.
export async function unlockFaction(shell: Shell, kind: PurchaseKind, factionId: string): Promise<Faction[]> {
  const { service } = shell.deps;
  const session = shell.memory.session;
  await (kind === 'currency' ? service.buyFactionWithCurrency(factionId) : service.buyFactionWithCash(factionId));
  const [profile, factions] = await Promise.all([service.getProfile(), service.listFactions()]);
  if (shell.memory.session === session && shell.store.getState().signedIn) {
    const { actions } = shell.store.getState();
    actions.profileChanged(profile);
    actions.factionsLoaded(factions);
  }
  return factions;
}

// Asks after a Steam attempt on the shell's clock until it completes, fails or passes its deadline. Polls do
// not wait for each other, so one still running after the end reports nothing.
export function watchSteamSignIn(shell: Shell, attemptId: string, ended: (outcome: SteamOutcome) => void): () => void {
  const { clock, service } = shell.deps;
  const deadline = Date.now() + SteamDeadlineMs;
  let finished = false;
  const stop = () => {
    if (finished) return;
    finished = true;
    clock.clearInterval(timer);
  };
  const end = (outcome: SteamOutcome) => {
    stop();
    ended(outcome);
  };
  const tick = async () => {
    if (finished) return;
    if (Date.now() > deadline) return end({ kind: 'expired' });
    let poll;
    try {
      poll = await service.pollSteamSignIn(attemptId);
    } catch (failure) {
      if (!finished) end({ kind: 'failed', failure });
      return;
    }
    if (!finished && poll.status === 'complete') end({ kind: 'complete', user: poll.user ?? undefined });
  };
  const timer = clock.setInterval(() => void tick(), SteamPollIntervalMs);
  return stop;
}

export function signInActions(shell: Shell): SignInActions {
  const { service } = shell.deps;
  return {
    pendingVerification: () => readPendingVerification(),
    forgetPendingVerification: removePendingVerification,
    rememberedEmail: readRememberedEmail,
    register: (email, displayName, password) => service.register(email, displayName, password),
    confirmEmail: (verificationId, code) => service.confirmEmail(verificationId, code),
    loginWithEmail: (email, password) => service.loginWithEmail(email, password),
    startSteam: () => service.startSteamSignIn(),
    watchSteam: (attemptId, ended) => watchSteamSignIn(shell, attemptId, ended),
  };
}
