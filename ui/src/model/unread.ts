import type { ChatMessage, ChatThread } from '@korva/contracts';

// Where the player stopped reading a thread: the newest message seen, and its preview and time, so a thread
// whose preview still reads the same needs no reload and one beyond the service's window still counts.
export interface ReadMark {
  id: string;
  preview: string;
  at: string;
}

// Per account: the read marks, and since when unread messages count for a thread never read here.
export interface ReadMarks {
  since: string;
  threads: Record<string, ReadMark>;
}

export function previewOf(thread: ChatThread): string {
  const last = thread.lastMessage;
  return last ? `${last.senderDisplayName}\n${last.body}` : '';
}

export function readMarkOf(messages: readonly ChatMessage[]): ReadMark | undefined {
  const last = messages.at(-1);
  return last ? { id: last.id, preview: `${last.senderDisplayName}\n${last.body}`, at: last.createdAt } : undefined;
}

// Messages of others after the read mark; without the mark's message in the list, those written after its
// time (or, for a thread never read, after `since`).
export function countUnread(messages: readonly ChatMessage[], mark: ReadMark | undefined, since: string, userId: string): number {
  const index = mark ? messages.findIndex((message) => message.id === mark.id) : -1;
  const after = mark?.at ?? since;
  const fresh = index >= 0 ? messages.slice(index + 1) : messages.filter((message) => message.createdAt > after);
  return fresh.filter((message) => message.senderId !== userId).length;
}

// Unreadable stored text starts afresh from now: nothing counts as unread that came before.
export function parseReadMarks(text: string | null, now: string): ReadMarks {
  try {
    const stored = text ? (JSON.parse(text) as Partial<ReadMarks>) : undefined;
    if (stored && typeof stored.since === 'string' && typeof stored.threads === 'object' && stored.threads !== null) {
      return { since: stored.since, threads: stored.threads };
    }
  } catch {
    // Falls through to a fresh start.
  }
  return { since: now, threads: {} };
}
