import type { ChatThread, Friendship, Lobby, UserSummary } from '@korva/contracts';

export type { ChatMessage, ChatThread, Friendship, UserSummary } from '@korva/contracts';

export interface FriendshipGroups {
  friends: Friendship[];
  incoming: Friendship[];
  outgoing: Friendship[];
}

// Each group keeps the service's order; any other status/direction pair belongs to no group.
export function groupFriendships(list: readonly Friendship[]): FriendshipGroups {
  const groups: FriendshipGroups = { friends: [], incoming: [], outgoing: [] };
  for (const friendship of list) {
    if (friendship.status === 'accepted') groups.friends.push(friendship);
    else if (friendship.status === 'pending' && friendship.direction === 'incoming') groups.incoming.push(friendship);
    else if (friendship.status === 'pending' && friendship.direction === 'outgoing') groups.outgoing.push(friendship);
  }
  return groups;
}

// Sign-in methods as one line; the style capitalises each word.
export function signInMethods(user: Pick<UserSummary, 'authProviders'>): string {
  const providers = user.authProviders ?? [];
  return providers.length === 0 ? 'Korva account' : providers.join(' + ');
}

export function presenceText(status: string | undefined): string {
  return (status ?? '').replaceAll('_', ' ');
}

export function isActivePresence(status: string | undefined): boolean {
  return status === 'in_match' || status === 'in_lobby';
}

// The tag a search result shows instead of "Add" when a friendship with that player exists.
export function friendshipTag(friendship: Friendship): string {
  return friendship.status === 'accepted' ? 'friend' : (friendship.direction ?? '');
}

export function threadTitle(thread: ChatThread, userId: string, friendships: readonly Friendship[]): string {
  if (thread.type !== 'dm') return thread.title;
  const others = (thread.memberIds ?? []).filter((id) => id !== userId);
  const partner = friendships.find((friendship) => others.includes(friendship.user.id));
  return partner ? partner.user.displayName : thread.title;
}

export function threadSubtitle(thread: ChatThread, lobbies: readonly Lobby[]): string {
  if (thread.type === 'global') return 'Everyone online';
  if (thread.type === 'lobby') {
    const lobby = lobbies.find((entry) => entry.id === thread.lobbyId);
    return lobby ? `${lobby.members.length}/${lobby.size * 2} players` : 'Lobby thread';
  }
  return 'Direct message';
}

export function threadPreview(thread: ChatThread, lobbies: readonly Lobby[]): string {
  const last = thread.lastMessage;
  return last ? `${last.senderDisplayName}: ${last.body}` : threadSubtitle(thread, lobbies);
}

// One formatter for every bubble: building Intl formatters per message is what makes long threads slow.
const timeFormats = new Map<string, Intl.DateTimeFormat>();

export function messageTime(createdAt: string, locale?: string): string {
  const key = locale ?? '';
  let format = timeFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { hour: 'numeric', minute: '2-digit' });
    timeFormats.set(key, format);
  }
  const instant = new Date(createdAt);
  return Number.isNaN(instant.getTime()) ? '' : format.format(instant);
}

export function incomingRequests(friendships: readonly Friendship[]): number {
  return friendships.filter((friendship) => friendship.status === 'pending' && friendship.direction === 'incoming').length;
}

// Searches wait this long after the last keystroke, and start at this many characters.
export const SearchDebounceMs = 250;
export const MinimumQueryLength = 2;

// The player search as the shell last answered it: the term it was asked for, and who matched (never the player).
export interface UserSearch {
  term: string;
  users: UserSummary[];
}

// What the Friends screen may ask of the shell; each change reloads the list before it resolves.
export interface FriendActions {
  // Reports its own failure.
  refresh: () => Promise<void>;
  search: (term: string) => void;
  request: (userId: string) => Promise<void>;
  accept: (friendshipId: string) => Promise<void>;
  remove: (friendshipId: string) => Promise<void>;
}

// What the Chat screen may ask of the shell; failures reach the screen, which shows them in its error line.
export interface ChatActions {
  // The open thread: its messages load, follow the shell's poll, and count as read.
  show: (threadId: string) => void;
  refresh: () => Promise<void>;
  post: (threadId: string, body: string) => Promise<void>;
  // The thread's messages and the thread list again, after a post.
  reload: (threadId: string) => Promise<void>;
  // Opens (or finds) the direct thread with a player and shows it.
  openDirect: (userId: string) => Promise<ChatThread>;
}
