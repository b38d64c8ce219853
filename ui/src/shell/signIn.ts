import type { AuthUser } from '@korva/contracts';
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
