import { failureText } from './failure';

// An action's outcome as the notice region shows it: failures are announced at once, the rest politely.
export type NoticeTone = 'info' | 'failure';

export interface Notice {
  id: number;
  text: string;
  tone: NoticeTone;
}

// The status setter screens are handed; a failure says so, so its notice is assertive.
export type ShowStatus = (text: string, tone?: NoticeTone) => void;

// How long a notice stays when nobody dismisses it; failures stay longer to be read.
export const NoticeLifetimeMs: Readonly<Record<NoticeTone, number>> = { info: 6000, failure: 10000 };

// Busy mark, try, show status: the mark goes on first, the outcome (success text or the failure's reason) goes to
// the status line, the mark always comes off. Every action of the shell and the screens runs through here.
export async function runWithStatus(
  showStatus: ShowStatus,
  steps: () => Promise<string | undefined>,
  fallback: string,
  mark?: { on: () => void; off: () => void },
): Promise<void> {
  mark?.on();
  try {
    const text = await steps();
    if (text !== undefined) showStatus(text);
  } catch (failure) {
    showStatus(failureText(failure, fallback), 'failure');
  } finally {
    mark?.off();
  }
}
