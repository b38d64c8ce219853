import { invokeHost, isDesktopHost } from './host';

export type AttentionKind = 'match' | 'lobby' | 'message' | 'install';

export interface AttentionAlert {
  kind: AttentionKind;
  title: string;
  body: string;
}

// Answered by the host beside the native commands, like the updater's names; no command is named with a colon.
const AttentionRequest = 'attention:request';

// Asks the launcher window to call the player back (desktop notification, urgency hint); the host
// leaves a window that is in front alone. Outside the launcher window there is nobody to call.
export async function requestAttention(alert: AttentionAlert): Promise<void> {
  if (!isDesktopHost()) return;
  await invokeHost(AttentionRequest, { kind: alert.kind, title: alert.title, body: alert.body }).catch((failure: unknown) => {
    throw failure instanceof Error ? failure : new Error(String(failure));
  });
}
