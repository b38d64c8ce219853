import { RefreshCw, UserPlus } from 'lucide-react';
import { failureText } from '../../model/failure';
import { useCallback, useEffect, useId, useState } from 'react';
import { keepingFocus } from '../../components/focus';
import { useBusyAction, useLatest, useShown } from '../../components/hooks';
import { acceptFriendRequest, deleteFriendship, listFriends, searchUsers, sendFriendRequest } from '../../api/friends';
import campfire from '../../assets/friends-campfire-splash.png';
import { friendshipTag, groupFriendships, isActivePresence, presenceText, signInMethods } from '../../model/social';
import type { Friendship, UserSummary } from '../../model/social';
import type { ShowStatus } from '../../model/notice';
import './Friends.css';

export interface FriendsScreenProps {
  userId: string;
  showStatus: ShowStatus;
}

export const SearchDebounceMs = 250;
export const MinimumQueryLength = 2;

function Who({ user }: { user: UserSummary }) {
  return (
    <div className="friend-who">
      <strong>{user.displayName}</strong>
      <span className={user.authProviders?.length ? 'friend-methods providers' : 'friend-methods'}>{signInMethods(user)}</span>
    </div>
  );
}

// Where the focus goes when the pressed button is gone after the reload: the same place in its list, else the
// heading of its panel, else the friends heading.
function nearestTo(control: HTMLElement, lastResort: string): () => HTMLElement | null {
  const row = control.closest('li');
  const label = row?.parentElement?.getAttribute('aria-label');
  const index = row?.parentElement ? Array.from(row.parentElement.children).indexOf(row) : 0;
  const headingId = control.closest('section')?.getAttribute('aria-labelledby');
  return () => {
    const list = label ? document.querySelector(`ul[aria-label="${label}"]`) : null;
    const rows = list ? Array.from(list.children) : [];
    const near = rows[Math.min(index, rows.length - 1)];
    return (
      near?.querySelector<HTMLElement>('button:not(:disabled)') ??
      (headingId ? document.getElementById(headingId) : null) ??
      document.getElementById(lastResort)
    );
  };
}

function Tag({ text, active }: { text: string; active: boolean }) {
  return <span className={`friend-tag${active ? ' active' : ''}`}>{text}</span>;
}

export function FriendsScreen({ userId, showStatus }: FriendsScreenProps) {
  const [friendships, setFriendships] = useState<Friendship[]>([]);
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<UserSummary[]>([]);
  const searchId = useId();

  // Answers to a screen that has been left are dropped; the status intent is read at answer time.
  const shown = useShown();
  const status = useLatest(showStatus);
  const { busy: busyId, run } = useBusyAction(showStatus, '');

  const load = useCallback(async () => {
    try {
      const list = await listFriends();
      if (shown()) setFriendships(list);
    } catch (failure) {
      if (shown()) status.current(failureText(failure, 'Could not load friends'), 'failure');
    }
  }, [shown, status]);

  useEffect(() => {
    listFriends().then(
      (list) => shown() && setFriendships(list),
      (failure: unknown) => shown() && status.current(failureText(failure, 'Could not load friends'), 'failure'),
    );
  }, [shown, status]);

  const trimmed = query.trim();
  useEffect(() => {
    if (trimmed.length < MinimumQueryLength) return;
    let cancelled = false;
    const timer = setTimeout(() => {
      searchUsers(trimmed).then(
        (found) => !cancelled && setResults(found.filter((user) => user.id !== userId)),
        (failure: unknown) => !cancelled && status.current(failureText(failure, 'Could not search users'), 'failure'),
      );
    }, SearchDebounceMs);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [trimmed, userId, status]);

  // One shape for every action: the call, then a reload, and only then the success text.
  // The pressed button is disabled while it runs and its row may be gone afterwards; the focus stays near it.
  const runAction = (control: HTMLElement, rowId: string, call: () => Promise<unknown>, success: string) =>
    keepingFocus(
      control,
      () =>
        run(
          rowId,
          async () => {
            await call();
            const list = await listFriends();
            if (shown()) setFriendships(list);
            return success;
          },
          'Friend action failed',
        ),
      nearestTo(control, `${searchId}-friends`),
    );

  const { friends, incoming, outgoing } = groupFriendships(friendships);
  // Several friendships with one player: the first in the service's order speaks for them.
  const friendshipWith = (id: string) => friendships.find((friendship) => friendship.user.id === id);

  return (
    <div className="friends">
      {friends.length === 0 && (
        <figure className="friends-splash">
          <img src={campfire} alt="Fantasy units from different civilizations eating together around a friendly campfire" />
          <figcaption>
            <strong>The camp has room.</strong>
            <span>Invite a friend and the whole war table gets warmer.</span>
          </figcaption>
        </figure>
      )}

      <div className="friends-columns">
        <section className="panel friends-panel" aria-labelledby={`${searchId}-friends`}>
          <header className="friends-head">
            <div>
              <span className="caption">Social</span>
              <h2 id={`${searchId}-friends`} tabIndex={-1}>
                Friends
              </h2>
            </div>
            <button type="button" onClick={() => void load()}>
              <RefreshCw size={16} aria-hidden="true" />
              Refresh
            </button>
          </header>
          <ul className="friend-rows" aria-label="Accepted friends">
            {friends.map((friendship) => (
              <li key={friendship.id} className="friend-row">
                <Who user={friendship.user} />
                <Tag text={presenceText(friendship.user.status).toUpperCase()} active={isActivePresence(friendship.user.status)} />
                <button
                  type="button"
                  disabled={busyId === friendship.id}
                  onClick={(event) =>
                    void runAction(
                      event.currentTarget,
                      friendship.id,
                      () => deleteFriendship(friendship.id),
                      `Removed ${friendship.user.displayName}`,
                    )
                  }
                >
                  Remove
                </button>
              </li>
            ))}
            {friends.length === 0 && <li className="friend-empty muted">No accepted friends yet.</li>}
          </ul>
        </section>

        <section className="panel friends-search" aria-labelledby={`${searchId}-add`}>
          <h2 id={`${searchId}-add`} tabIndex={-1}>
            Add Friend
          </h2>
          <label className="friends-field">
            <span>Search by name or email</span>
            <input
              type="search"
              value={query}
              placeholder="Mira"
              onChange={(event) => {
                // A query too short to search clears the results at once.
                if (event.target.value.trim().length < MinimumQueryLength) setResults([]);
                setQuery(event.target.value);
              }}
            />
          </label>
          <ul className="friend-rows" aria-label="Search results">
            {results.map((user) => {
              const existing = friendshipWith(user.id);
              return (
                <li key={user.id} className="friend-row">
                  <Who user={user} />
                  {existing ? (
                    <Tag text={friendshipTag(existing)} active={existing.status === 'accepted'} />
                  ) : (
                    <button
                      type="button"
                      className="primary"
                      disabled={busyId === user.id}
                      onClick={(event) =>
                        void runAction(
                          event.currentTarget,
                          user.id,
                          () => sendFriendRequest(user.id),
                          `Friend request sent to ${user.displayName}`,
                        )
                      }
                    >
                      <UserPlus size={16} aria-hidden="true" />
                      Add
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
          {trimmed.length >= MinimumQueryLength && results.length === 0 && <p className="muted">No players found.</p>}
          {trimmed.length < MinimumQueryLength && <p className="muted">Type at least 2 characters to search.</p>}
        </section>
      </div>

      {incoming.length + outgoing.length > 0 && (
        <section className="panel friends-requests" aria-labelledby={`${searchId}-requests`}>
          <h2 id={`${searchId}-requests`} tabIndex={-1}>
            Requests
          </h2>
          {incoming.length > 0 && (
            <>
              <span className="caption">Incoming</span>
              <ul className="friend-rows" aria-label="Incoming requests">
                {incoming.map((friendship) => (
                  <li key={friendship.id} className="friend-row">
                    <Who user={friendship.user} />
                    <div className="friend-actions">
                      <button
                        type="button"
                        className="primary"
                        disabled={busyId === friendship.id}
                        onClick={(event) =>
                          void runAction(
                            event.currentTarget,
                            friendship.id,
                            () => acceptFriendRequest(friendship.id),
                            `Accepted ${friendship.user.displayName}`,
                          )
                        }
                      >
                        Accept
                      </button>
                      <button
                        type="button"
                        disabled={busyId === friendship.id}
                        onClick={(event) =>
                          void runAction(
                            event.currentTarget,
                            friendship.id,
                            () => deleteFriendship(friendship.id),
                            `Declined ${friendship.user.displayName}`,
                          )
                        }
                      >
                        Decline
                      </button>
                    </div>
                  </li>
                ))}
              </ul>
            </>
          )}
          {outgoing.length > 0 && (
            <>
              <span className="caption">Outgoing</span>
              <ul className="friend-rows" aria-label="Outgoing requests">
                {outgoing.map((friendship) => (
                  <li key={friendship.id} className="friend-row">
                    <Who user={friendship.user} />
                    <button
                      type="button"
                      disabled={busyId === friendship.id}
                      onClick={(event) =>
                        void runAction(
                          event.currentTarget,
                          friendship.id,
                          () => deleteFriendship(friendship.id),
                          `Canceled request to ${friendship.user.displayName}`,
                        )
                      }
                    >
                      Cancel
                    </button>
                  </li>
                ))}
              </ul>
            </>
          )}
        </section>
      )}
    </div>
  );
}
