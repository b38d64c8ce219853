import { Globe, MessageCircle, MessagesSquare, RefreshCw, Send, Users } from 'lucide-react';
import { failureText } from '../../model/failure';
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useLatest, useShown } from '../../components/hooks';
import type { FormEvent } from 'react';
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
}

export const ComposerLimit = 500;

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

export function ChatScreen({ userId, lobbies, showStatus }: ChatScreenProps) {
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
  const sendingNow = useRef(false);
  const shownMessages = selectedId ? messages : NoMessages;

  // Another thread starts without the last thread's error.
  const select = (id: string) => {
    if (id !== selection.current) setError('');
    setSelectedId(id);
  };

  const replaceMessages = (list: readonly ChatMessage[]) => setMessages((current) => mergeMessages(current, list));

  const chooseFrom = (list: ChatThread[], preferred: string) =>
    list.some((thread) => thread.id === preferred) ? preferred : (list[0]?.id ?? '');

  async function reloadThreads(preferred: string) {
    const list = await listChatThreads();
    if (!shown()) return;
    setThreads(list);
    select(chooseFrom(list, preferred));
  }

  useEffect(() => {
    void Promise.all([listChatThreads(), listFriends()])
      .then(([list, friends]) => {
        if (!shown()) return;
        setThreads(list);
        setFriendships(friends);
        select(chooseFrom(list, selection.current));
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
      if (shown()) replaceMessages(list);
      await reloadThreads(thread.id);
      if (shown()) showStatus(`Sent to ${threadTitle(thread, userId, friendships)}`);
    } catch (failure) {
      if (shown()) setError(failureText(failure, 'Could not send message.'));
    } finally {
      sendingNow.current = false;
      if (shown()) setSending(false);
    }
  }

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
            {threads.map((thread) => (
              <li key={thread.id}>
                <button
                  type="button"
                  className={`chat-thread${thread.id === selectedId ? ' selected' : ''}`}
                  aria-pressed={thread.id === selectedId}
                  onClick={() => select(thread.id)}
                >
                  <ThreadIcon type={thread.type} />
                  <span className="chat-thread-text">
                    <strong>{threadTitle(thread, userId, friendships)}</strong>
                    <span className="chat-preview">{threadPreview(thread, lobbies)}</span>
                  </span>
                </button>
              </li>
            ))}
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
            rows={2}
            aria-label="Message"
            placeholder={`Message ${title}`}
            maxLength={ComposerLimit}
            value={composerText}
            disabled={!selected || sending}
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
