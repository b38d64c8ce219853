import { Globe, MessageCircle, MessagesSquare, RefreshCw, Send, Users } from 'lucide-react';
import { failureText } from '../../model/failure';
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useLatest, useShown } from '../../components/hooks';
import type { FormEvent, KeyboardEvent } from 'react';
import { listChatThreads, listMessages, openDirectThread, postMessage } from '../../api/chat';
import { listFriends } from '../../api/friends';
import signals from '../../assets/chat-signals-splash.png';
import { mergeMessages } from '../../model/messages';
import type { Lobby } from '../../model/records';
import { groupFriendships, messageTime, presenceText, threadPreview, threadSubtitle, threadTitle } from '../../model/social';
import type { ChatMessage, ChatThread, Friendship } from '../../model/social';
import './Chat.css';

export interface ChatScreenProps {
  userId: string;
  lobbies: Lobby[];
  showStatus: (text: string) => void;
  // Messages from others not yet seen, per thread; the shell counts them from the lists this screen loads.
  unread?: Readonly<Record<string, number>>;
  threadsLoaded?: (threads: readonly ChatThread[], shownId: string) => void;
  threadRead?: (threadId: string, messages: readonly ChatMessage[]) => void;
}

export const ComposerLimit = 500;
// While the screen is shown, the thread list and the open conversation are reloaded this often.
export const ChatReloadMs = 2500;

const NoUnread: Readonly<Record<string, number>> = {};
const ignore = () => undefined;

function sameThreads(a: readonly ChatThread[], b: readonly ChatThread[]): boolean {
  return a.length === b.length && JSON.stringify(a) === JSON.stringify(b);
}

const NoMessages: readonly ChatMessage[] = [];

function ThreadIcon({ type }: { type: string }) {
  if (type === 'global') return <Globe size={16} aria-hidden="true" />;
  if (type === 'lobby') return <Users size={16} aria-hidden="true" />;
  return <MessageCircle size={16} aria-hidden="true" />;
}

const Bubble = memo(function Bubble({ message, own }: { message: ChatMessage; own: boolean }) {
  return (
    <li className={`chat-bubble${own ? ' own' : ''}`}>
      <div className="chat-bubble-head">
        <strong>{message.senderDisplayName}</strong>
        <time dateTime={message.createdAt}>{messageTime(message.createdAt)}</time>
      </div>
      <p className="chat-body">{message.body}</p>
    </li>
  );
});

// Memoised on the list itself: lobby polls and composer keystrokes leave a long conversation untouched.
const MessageList = memo(function MessageList({ messages, userId }: { messages: readonly ChatMessage[]; userId: string }) {
  const list = useRef<HTMLOListElement>(null);
  useLayoutEffect(() => {
    const element = list.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [messages]);
  return (
    <ol className="chat-messages" ref={list} aria-label="Messages" tabIndex={0}>
      {messages.map((message) => (
        <Bubble key={message.id} message={message} own={message.senderId === userId} />
      ))}
    </ol>
  );
});

export function ChatScreen({
  userId,
  lobbies,
  showStatus,
  unread = NoUnread,
  threadsLoaded = ignore,
  threadRead = ignore,
}: ChatScreenProps) {
  const [threads, setThreads] = useState<ChatThread[]>([]);
  const [messages, setMessages] = useState<readonly ChatMessage[]>(NoMessages);
  const [friendships, setFriendships] = useState<Friendship[]>([]);
  const [selectedId, setSelectedId] = useState('');
  const [composerText, setComposerText] = useState('');
  const [loading, setLoading] = useState(true);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');

  // Answers reaching a screen that has been left are dropped; the selection is read when answers arrive.
  const shown = useShown();
  const selection = useLatest(selectedId);
  const reported = useLatest({ threadsLoaded, threadRead });
  const sendingNow = useRef(false);
  const composer = useRef<HTMLTextAreaElement>(null);
  const shownMessages = selectedId ? messages : NoMessages;

  // Another thread starts without the last thread's error and without its messages: what the list shows
  // is always the thread the composer sends to.
  const select = (id: string) => {
    if (id !== selection.current) {
      setError('');
      setMessages(NoMessages);
    }
    setSelectedId(id);
  };

  // An unchanged answer keeps the list it had, so nothing redraws.
  const storeThreads = (list: ChatThread[], shownId: string) => {
    setThreads((current) => (sameThreads(current, list) ? current : list));
    reported.current.threadsLoaded(list, shownId);
  };

  const replaceMessages = (list: readonly ChatMessage[]) => setMessages((current) => mergeMessages(current, list));

  const chooseFrom = (list: ChatThread[], preferred: string) =>
    list.some((thread) => thread.id === preferred) ? preferred : (list[0]?.id ?? '');

  async function reloadThreads(preferred: string) {
    const list = await listChatThreads();
    if (!shown()) return;
    const chosen = chooseFrom(list, preferred);
    storeThreads(list, chosen);
    select(chosen);
  }

  useEffect(() => {
    void Promise.all([listChatThreads(), listFriends()])
      .then(([list, friends]) => {
        if (!shown()) return;
        const chosen = chooseFrom(list, selection.current);
        storeThreads(list, chosen);
        setFriendships(friends);
        select(chosen);
      })
      .catch((failure: unknown) => shown() && setError(failureText(failure, 'Could not load chat.')))
      .finally(() => shown() && setLoading(false));
    // Loaded once per showing of the screen.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (!selectedId) return;
    let cancelled = false;
    listMessages(selectedId).then(
      (list) => !cancelled && replaceMessages(list),
      (failure: unknown) => !cancelled && setError(failureText(failure, 'Could not load messages.')),
    );
    return () => {
      cancelled = true;
    };
  }, [selectedId]);

  // The shown conversation is read: the shell keeps the mark and clears its count.
  useEffect(() => {
    if (selectedId && messages.length > 0) reported.current.threadRead(selectedId, messages);
  }, [messages, selectedId, reported]);

  // Live: the threads and the open conversation again every 2500 ms; a reload still running is not doubled,
  // and a failed one waits for the next.
  useEffect(() => {
    let reloading = false;
    const timer = setInterval(() => {
      if (reloading || loading) return;
      reloading = true;
      const thread = selection.current;
      void Promise.all([
        listChatThreads().then((list) => {
          if (shown()) storeThreads(list, selection.current);
        }),
        thread
          ? listMessages(thread).then((list) => {
              if (shown() && selection.current === thread) replaceMessages(list);
            })
          : undefined,
      ])
        .catch(() => undefined)
        .finally(() => {
          reloading = false;
        });
    }, ChatReloadMs);
    return () => clearInterval(timer);
    // storeThreads and replaceMessages only set state and read refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loading, shown, selection]);

  async function refresh() {
    try {
      await reloadThreads(selection.current);
    } catch (failure) {
      if (shown()) setError(failureText(failure, 'Could not load chat.'));
    }
  }

  const selected = threads.find((thread) => thread.id === selectedId);
  const title = selected ? threadTitle(selected, userId, friendships) : 'Select a thread';
  const blank = composerText.trim() === '';

  async function send(event: FormEvent) {
    event.preventDefault();
    if (!selected || blank || sendingNow.current) return;
    const thread = selected;
    const text = composerText;
    sendingNow.current = true;
    setSending(true);
    setError('');
    try {
      await postMessage(thread.id, text);
      if (shown()) setComposerText('');
      const list = await listMessages(thread.id);
      // Another thread chosen meanwhile stays chosen, with its own messages.
      if (shown() && selection.current === thread.id) replaceMessages(list);
      await reloadThreads(selection.current || thread.id);
      if (shown()) showStatus(`Sent to ${threadTitle(thread, userId, friendships)}`);
    } catch (failure) {
      if (shown()) setError(failureText(failure, 'Could not send message.'));
    } finally {
      sendingNow.current = false;
      if (shown()) {
        setSending(false);
        // The player writes on: the focus goes back to the composer, not to the page.
        const active = document.activeElement;
        if (!active || active === document.body || active.closest('.chat-composer')) composer.current?.focus();
      }
    }
  }

  // Ctrl+Enter sends; Enter alone keeps its line break.
  const composerKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      event.currentTarget.form?.requestSubmit();
    }
  };

  async function openDm(friend: Friendship) {
    setError('');
    try {
      const thread = await openDirectThread(friend.user.id);
      await reloadThreads(thread.id);
      if (shown()) showStatus(`Opened DM with ${friend.user.displayName}`);
    } catch (failure) {
      if (shown()) setError(failureText(failure, 'Could not open DM.'));
    }
  }

  const { friends } = groupFriendships(friendships);

  return (
    <div className="chat">
      <section className="panel chat-threads" aria-label="Chat threads">
        <header className="chat-head">
          <div>
            <span className="caption">Comms</span>
            <h2>Chat</h2>
          </div>
          <button
            type="button"
            className="icon-button"
            aria-label="Refresh threads"
            title="Refresh threads"
            disabled={loading}
            onClick={() => void refresh()}
          >
            <RefreshCw size={16} aria-hidden="true" />
          </button>
        </header>
        {threads.length === 0 ? (
          !loading && <p className="muted">No chat threads yet.</p>
        ) : (
          <ul className="chat-list">
            {threads.map((thread) => {
              const name = threadTitle(thread, userId, friendships);
              const count = unread[thread.id] ?? 0;
              return (
                <li key={thread.id}>
                  <button
                    type="button"
                    className={`chat-thread${thread.id === selectedId ? ' selected' : ''}`}
                    aria-pressed={thread.id === selectedId}
                    title={name}
                    onClick={() => select(thread.id)}
                  >
                    <ThreadIcon type={thread.type} />
                    <span className="chat-thread-text">
                      <strong>{name}</strong>
                      <span className="chat-preview">{threadPreview(thread, lobbies)}</span>
                    </span>
                    {count > 0 && (
                      <span className="unread-badge">
                        <span aria-hidden="true">{count}</span>
                        <span className="visually-hidden">{`${count} unread`}</span>
                      </span>
                    )}
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </section>

      <section className="panel chat-conversation" aria-label="Conversation">
        <header className="chat-head">
          <div className="chat-title">
            <span className="caption">{selected ? selected.type : 'chat'}</span>
            <h2>{title}</h2>
          </div>
          {selected?.type === 'lobby' && <span className="chat-tag">{threadSubtitle(selected, lobbies)}</span>}
        </header>
        {error && (
          <p className="error-line" role="alert">
            {error}
          </p>
        )}
        {shownMessages.length > 0 ? (
          <MessageList messages={shownMessages} userId={userId} />
        ) : (
          <figure className="chat-splash">
            <img src={signals} alt="Fantasy units using trumpet, smoke signals, flags, and runners to communicate across a battlefield" />
            <figcaption>
              <strong>{selected ? 'The line is quiet.' : 'Choose a signal line.'}</strong>
              <span>
                {selected ? 'Horns, flags, and smoke are ready for the first order.' : 'Select a channel before the runners move.'}
              </span>
            </figcaption>
          </figure>
        )}
        <form className="chat-composer" onSubmit={(event) => void send(event)}>
          <textarea
            ref={composer}
            rows={2}
            aria-label="Message"
            placeholder={`Message ${title}`}
            maxLength={ComposerLimit}
            value={composerText}
            // Read-only rather than disabled while sending, so the focus stays in the composer.
            disabled={!selected}
            readOnly={sending}
            aria-busy={sending || undefined}
            onKeyDown={composerKey}
            onChange={(event) => setComposerText(event.target.value.slice(0, ComposerLimit))}
          />
          <button type="submit" className="primary" disabled={!selected || blank || sending}>
            <Send size={16} aria-hidden="true" /> Send
          </button>
        </form>
      </section>

      <section className="panel chat-friends" aria-label="Direct messages">
        <header>
          <span className="caption">Direct messages</span>
          <h2>Friends</h2>
        </header>
        {friends.length === 0 ? (
          <p className="muted">Accepted friends will appear here.</p>
        ) : (
          <ul className="chat-list">
            {friends.map((friend) => (
              <li key={friend.id}>
                <button type="button" className="chat-friend" onClick={() => void openDm(friend)}>
                  <MessagesSquare size={16} aria-hidden="true" />
                  <span className="chat-thread-text">
                    <strong>{friend.user.displayName}</strong>
                    <span className="chat-preview">{presenceText(friend.user.status)}</span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
