import type { ChatMessage, ChatThread, Friendship } from '@korva/contracts';
import { failureText } from '../model/failure';
import { mergeMessages } from '../model/messages';
import { MinimumQueryLength, SearchDebounceMs } from '../model/social';
import type { ChatActions, FriendActions, UserSearch } from '../model/social';
import { chatThreadRead, chatThreadsLoaded } from './chatWatch';
import { QueryKeys } from './queries';
import type { Shell } from './types';

const quietly = (promise: Promise<unknown>) => void promise.catch(() => undefined);

// The player's friends and requests, one entry for the sidebar's badge, the Friends view and Chat's DM list.
export function loadFriends(shell: Shell): Promise<Friendship[]> {
  return shell.queries.load(QueryKeys.friends, () => shell.deps.service.listFriends());
}

const shownThread = (shell: Shell) => {
  const { view, chatThreadId } = shell.store.getState();
  return view === 'chat' ? chatThreadId : '';
};

// The thread list, counted for unread messages; the open thread stays open while it is listed, else the first is.
export function loadThreads(shell: Shell): Promise<ChatThread[]> {
  const session = shell.memory.session;
  return shell.queries.load(
    QueryKeys.chatThreads,
    () => shell.deps.service.listChatThreads(),
    (threads) => {
      if (shell.memory.session !== session || !shell.store.getState().signedIn) return;
      const { chatThreadId, actions } = shell.store.getState();
      const chosen = threads.some((thread) => thread.id === chatThreadId) ? chatThreadId : (threads[0]?.id ?? '');
      if (chosen !== chatThreadId) {
        actions.chatThreadShown(chosen);
        if (chosen) quietly(loadMessages(shell, chosen));
      }
      chatThreadsLoaded(shell, threads, shownThread(shell));
    },
  );
}

// A thread's messages, merged into what was kept so unchanged bubbles keep their records; shown, they are read.
export function loadMessages(shell: Shell, threadId: string): Promise<readonly ChatMessage[]> {
  const key = QueryKeys.messages(threadId);
  const session = shell.memory.session;
  return shell.queries.load(
    key,
    async () => mergeMessages(shell.queries.read<readonly ChatMessage[]>(key).data ?? [], await shell.deps.service.listMessages(threadId)),
    (messages) => {
      if (shell.memory.session === session && shownThread(shell) === threadId) chatThreadRead(shell, threadId, messages);
    },
  );
}

// The shell's look at the player's social side, on the lobby poll: friends and the thread list always, the open
// thread's messages while the Chat view shows it. Failures wait for the next poll.
export function pollSocial(shell: Shell): void {
  quietly(loadFriends(shell));
  quietly(loadThreads(shell));
  const threadId = shownThread(shell);
  if (threadId) quietly(loadMessages(shell, threadId));
}

// A view that shows social data asks for what it shows again when it opens; Friends reports a failure.
export function socialViewOpened(shell: Shell): void {
  const { view } = shell.store.getState();
  if (view === 'friends') void refreshFriends(shell);
  if (view === 'chat') pollSocial(shell);
}

function refreshFriends(shell: Shell): Promise<void> {
  const session = shell.memory.session;
  return loadFriends(shell).then(
    () => undefined,
    (failure: unknown) => {
      if (shell.memory.session === session)
        shell.store.getState().actions.showStatus(failureText(failure, 'Could not load friends'), 'failure');
    },
  );
}

// Searches once typing pauses, on the shell's clock; a term too short empties the results at once.
function searchUsers(shell: Shell, text: string): void {
  const { deps, memory, queries } = shell;
  const term = text.trim();
  if (memory.search.timer !== undefined) deps.clock.clearTimeout(memory.search.timer);
  memory.search = { timer: undefined, term };
  if (term.length < MinimumQueryLength) {
    queries.put<UserSearch>(QueryKeys.userSearch, { term, users: [] });
    return;
  }
  const session = memory.session;
  memory.search.timer = deps.clock.setTimeout(() => {
    memory.search.timer = undefined;
    const { userId, signedIn } = shell.store.getState();
    if (memory.session !== session || !signedIn) return;
    queries
      .load<UserSearch>(QueryKeys.userSearch, async () => ({
        term,
        users: (await deps.service.searchUsers(term)).filter((user) => user.id !== userId),
      }))
      .catch((failure: unknown) => {
        if (memory.session === session && memory.search.term === term) {
          shell.store.getState().actions.showStatus(failureText(failure, 'Could not search users'), 'failure');
        }
      });
  }, SearchDebounceMs);
}

export function friendActions(shell: Shell): FriendActions {
  const { service } = shell.deps;
  const then = async (change: Promise<unknown>) => {
    await change;
    await loadFriends(shell);
  };
  return {
    refresh: () => refreshFriends(shell),
    search: (term) => searchUsers(shell, term),
    request: (userId) => then(service.sendFriendRequest(userId)),
    accept: (friendshipId) => then(service.acceptFriendRequest(friendshipId)),
    remove: (friendshipId) => then(service.deleteFriendship(friendshipId)),
  };
}

export function chatActions(shell: Shell): ChatActions {
  const { store, deps } = shell;
  const show = (threadId: string) => {
    if (threadId === store.getState().chatThreadId) return;
    store.getState().actions.chatThreadShown(threadId);
    if (threadId) quietly(loadMessages(shell, threadId));
  };
  return {
    show,
    refresh: async () => {
      await loadThreads(shell);
    },
    post: async (threadId, body) => {
      await deps.service.postMessage(threadId, body);
    },
    reload: async (threadId) => {
      await loadMessages(shell, threadId);
      await loadThreads(shell);
    },
    openDirect: async (userId) => {
      const thread = await deps.service.openDirectThread(userId);
      store.getState().actions.chatThreadShown(thread.id);
      await loadThreads(shell);
      if (store.getState().chatThreadId === thread.id) quietly(loadMessages(shell, thread.id));
      return thread;
    },
  };
}
