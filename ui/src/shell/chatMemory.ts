import type { ReadMarks } from '../model/unread';

// What the shell knows of the player's threads: the stored read marks of the account, and per thread the
// preview it last counted with and the count.
export interface ChatMemory {
  account: string;
  marks: ReadMarks;
  counted: Map<string, { preview: string; unread: number }>;
  checking: Set<string>;
  // Per direct thread, the preview the player was last called back for.
  alerted: Map<string, string>;
  lists: number;
}

export function createChatMemory(): ChatMemory {
  return { account: '', marks: { since: '', threads: {} }, counted: new Map(), checking: new Set(), alerted: new Map(), lists: 0 };
}
