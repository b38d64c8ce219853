import type { AttentionAlert } from './commands';
import { asError } from './failure';
import { isDesktopHost } from './host';
import { invokeNative } from './index';

export type { AttentionAlert, AttentionKind } from './commands';

// Asks the launcher window to call the player back (desktop notification, urgency hint); the host
// leaves a window that is in front alone. Outside the launcher window there is nobody to call.
export async function requestAttention(alert: AttentionAlert): Promise<void> {
  if (!isDesktopHost()) return;
  await invokeNative('attention:request', { kind: alert.kind, title: alert.title, body: alert.body }).catch((failure: unknown) => {
    throw asError(failure);
  });
}
