import type { ChatMessage } from '@korva/contracts';

function sameMessage(a: ChatMessage, b: ChatMessage): boolean {
  return (
    a.id === b.id &&
    a.senderId === b.senderId &&
    a.senderDisplayName === b.senderDisplayName &&
    a.body === b.body &&
    a.createdAt === b.createdAt
  );
}

// A reloaded conversation keeps the records it already had: an unchanged answer yields the very same list,
// and a changed one reuses every unchanged message, so only new or edited bubbles render again.
export function mergeMessages(current: readonly ChatMessage[], incoming: readonly ChatMessage[]): readonly ChatMessage[] {
  const known = new Map(current.map((message) => [message.id, message] as const));
  let changed = current.length !== incoming.length;
  const merged = incoming.map((message, index) => {
    const previous = known.get(message.id);
    const kept = previous && sameMessage(previous, message) ? previous : message;
    if (kept !== current[index]) changed = true;
    return kept;
  });
  return changed ? merged : current;
}
