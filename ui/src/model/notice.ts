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
