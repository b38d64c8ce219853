import { Globe, MessageCircle, MessagesSquare, RefreshCw, Send, Users } from 'lucide-react';
import { failureText } from '../../model/failure';
import { memo, useLayoutEffect, useRef, useState } from 'react';
import { useShown } from '../../components/hooks';
import type { FormEvent, KeyboardEvent } from 'react';
import signals from '../../assets/chat-signals-splash.png';
import type { Query } from '../../model/query';
import type { Lobby } from '../../model/records';
import { groupFriendships, messageTime, presenceText, threadPreview, threadSubtitle, threadTitle } from '../../model/social';
import type { ChatActions, ChatMessage, ChatThread, Friendship } from '../../model/social';
import './Chat.css';

// The threads, the open thread's messages and the friends come from the shell, which polls them and counts
// what is unread; the screen keeps only the composer and its own error line.
export interface ChatScreenProps {
  userId: string;
  lobbies: Lobby[];
  showStatus: (text: string) => void;
  // Messages from others not yet seen, per thread.
  unread: Readonly<Record<string, number>>;
  threads: Query<ChatThread[]>;
  friendships: readonly Friendship[];
  selectedId: string;
  messages: Query<readonly ChatMessage[]>;
  chatActions: ChatActions;
}

export const ComposerLimit = 500;

const NoMessages: readonly ChatMessage[] = [];
const NoThreads: readonly ChatThread[] = [];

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
  unread,
  threads: threadsQuery,
  friendships,
  selectedId,
  messages,
  chatActions,
}: ChatScreenProps) {
  const [composerText, setComposerText] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');

  // Outcomes reaching a screen that has been left are dropped.
  const shown = useShown();
  const sendingNow = useRef(false);
  const composer = useRef<HTMLTextAreaElement>(null);
  const threads = threadsQuery.data ?? NoThreads;
  const loading = threadsQuery.data === undefined && !threadsQuery.failed;
  const shownMessages = selectedId ? (messages.data ?? NoMessages) : NoMessages;
  // A first load that failed says so; a failed poll of what is already shown waits quietly for the next.
  const loadError =
    threadsQuery.data === undefined && threadsQuery.failed
      ? failureText(threadsQuery.failure, 'Could not load chat.')
      : selectedId && messages.data === undefined && messages.failed
        ? failureText(messages.failure, 'Could not load messages.')
        : '';

  // Another thread starts without the last thread's error: what the list shows is always the thread the
  // composer sends to.
  const select = (id: string) => {
    if (id !== selectedId) setError('');
    chatActions.show(id);
  };

  async function refresh() {
    try {
      await chatActions.refresh();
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
      await chatActions.post(thread.id, text);
      if (shown()) setComposerText('');
      // Another thread chosen meanwhile stays chosen, with its own messages.
      await chatActions.reload(thread.id);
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
      await chatActions.openDirect(friend.user.id);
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
        {(error || loadError) && (
          <p className="error-line" role="alert">
            {error || loadError}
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
