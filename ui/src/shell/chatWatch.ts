import type { ChatMessage, ChatThread, Friendship } from '@korva/contracts';
import { accountKey, AccountStorageKeys } from '../api/storage';
import { countUnread, parseReadMarks, previewOf, readMarkOf } from '../model/unread';
import { alertPlayer } from './alerts';
import { createChatMemory } from './chatMemory';
import type { ChatMemory } from './chatMemory';
import { QueryKeys } from './queries';
import type { Shell } from './types';

// Whether a direct thread's other side may call the player back: anyone, or by default an accepted friend
// (friends not loaded yet count as none, so a stranger never gets through by being early).
function mayAlert(shell: Shell, thread: ChatThread, userId: string): boolean {
  if (shell.store.getState().alertSettings.messagesFrom === 'anyone') return true;
  const friends = shell.queries.read<Friendship[]>(QueryKeys.friends).data ?? [];
  const others = (thread.memberIds ?? []).filter((id) => id !== userId);
  return friends.some((friendship) => friendship.status === 'accepted' && others.includes(friendship.user.id));
}

function chatMemory(shell: Shell): ChatMemory {
  const chat = shell.memory.chat;
  const { userId } = shell.store.getState();
  if (chat.account !== userId) {
    const key = accountKey(AccountStorageKeys.chatRead, userId);
    const stored = shell.deps.storage.read(key);
    Object.assign(chat, createChatMemory(), { account: userId, marks: parseReadMarks(stored, new Date().toISOString()) });
    // Kept at once, so messages that arrive before the first read still count after a restart.
    if (stored === null && userId) shell.deps.storage.write(key, JSON.stringify(chat.marks));
  }
  return chat;
}

function publish(shell: Shell, chat: ChatMemory): void {
  const unread: Record<string, number> = {};
  for (const [id, { unread: count }] of chat.counted) if (count > 0) unread[id] = count;
  const shown = shell.store.getState().unreadByThread;
  const same = Object.keys(unread).length === Object.keys(shown).length && Object.entries(unread).every(([id, n]) => shown[id] === n);
  if (!same) shell.store.getState().actions.unreadCounted(unread);
}

// A thread list arrived (the shell's poll, or a reload the chat screen asked for). A thread
// whose preview changed since it was counted is counted again from its messages; `shownId` is the thread
// the screen shows, which it marks read itself. A direct message from someone else calls the player back.
export function chatThreadsLoaded(shell: Shell, threads: readonly ChatThread[], shownId = ''): void {
  const { store, memory, deps } = shell;
  const { signedIn, userId, userName } = store.getState();
  if (!signedIn || !userId) return;
  const chat = chatMemory(shell);
  const session = memory.session;
  for (const thread of threads) {
    const preview = previewOf(thread);
    const last = thread.lastMessage;
    if (thread.type === 'dm' && last && chat.alerted.get(thread.id) !== preview) {
      if (chat.lists > 0 && last.senderDisplayName !== userName && mayAlert(shell, thread, userId)) {
        alertPlayer(shell, { kind: 'message', title: `Message from ${last.senderDisplayName}`, body: last.body });
      }
      chat.alerted.set(thread.id, preview);
    }
    const counted = chat.counted.get(thread.id);
    if (counted && counted.preview === preview) continue;
    const mark = chat.marks.threads[thread.id];
    if (thread.id === shownId || !preview || mark?.preview === preview) {
      chat.counted.set(thread.id, { preview, unread: thread.id === shownId ? (counted?.unread ?? 0) : 0 });
      continue;
    }
    if (chat.checking.has(thread.id)) continue;
    chat.checking.add(thread.id);
    deps.service.listMessages(thread.id).then(
      (messages) => {
        chat.checking.delete(thread.id);
        if (memory.session !== session || shell.memory.chat !== chat || chat.account !== store.getState().userId) return;
        chat.counted.set(thread.id, { preview, unread: countUnread(messages, chat.marks.threads[thread.id], chat.marks.since, userId) });
        publish(shell, chat);
      },
      () => chat.checking.delete(thread.id),
    );
  }
  const listed = new Set(threads.map((thread) => thread.id));
  for (const id of chat.counted.keys()) if (!listed.has(id)) chat.counted.delete(id);
  chat.lists += 1;
  publish(shell, chat);
}

// The screen shows these messages of a thread: they are read, and the mark is kept for the account.
export function chatThreadRead(shell: Shell, threadId: string, messages: readonly ChatMessage[]): void {
  const { signedIn, userId } = shell.store.getState();
  const mark = readMarkOf(messages);
  if (!signedIn || !userId || !mark) return;
  const chat = chatMemory(shell);
  const old = chat.marks.threads[threadId];
  if (!old || old.id !== mark.id || old.preview !== mark.preview) {
    chat.marks.threads[threadId] = mark;
    shell.deps.storage.write(accountKey(AccountStorageKeys.chatRead, userId), JSON.stringify(chat.marks));
  }
  chat.counted.set(threadId, { preview: mark.preview, unread: 0 });
  publish(shell, chat);
}
