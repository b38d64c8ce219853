import type { AttentionAlert } from './deps';
import type { Shell } from './types';

// Calls the player back to a launcher that is not in front: the host's notification and urgency hint, and
// the page's own chime. Nothing fires while the window has the focus; the player's settings pick the rest.
export function alertPlayer(shell: Shell, alert: AttentionAlert): void {
  const { store, deps } = shell;
  const { signedIn, alertSettings } = store.getState();
  if (!signedIn || deps.hasFocus()) return;
  if ((alert.kind === 'match' || alert.kind === 'lobby') && !alertSettings.matchFound) return;
  if (alert.kind === 'message' && !alertSettings.messages) return;
  // The page has nowhere to show a refused alert but the window the player is not looking at.
  deps.requestAttention(alert).catch(() => undefined);
  if (alertSettings.sound) deps.playAlertSound();
}
