import type { AuthUser } from '@korva/contracts';
import { failureText } from '../model/failure';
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
