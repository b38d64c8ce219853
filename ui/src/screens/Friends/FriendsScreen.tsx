import { RefreshCw, UserPlus } from 'lucide-react';
import { useId, useState } from 'react';
import { keepingFocus } from '../../components/focus';
import { useBusyAction } from '../../components/hooks';
import campfire from '../../assets/friends-campfire-splash.png';
import { friendshipTag, groupFriendships, isActivePresence, MinimumQueryLength, presenceText, signInMethods } from '../../model/social';
import type { FriendActions, Friendship, UserSearch, UserSummary } from '../../model/social';
import type { ShowStatus } from '../../model/notice';
import './Friends.css';

// The list and the last search come from the shell, which keeps them for every place that shows them.
export interface FriendsScreenProps {
  friendships: readonly Friendship[];
  search: UserSearch | undefined;
  showStatus: ShowStatus;
  friendActions: FriendActions;
}

const NoUsers: readonly UserSummary[] = [];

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

export function FriendsScreen({ friendships, search, showStatus, friendActions }: FriendsScreenProps) {
  const [query, setQuery] = useState('');
  const searchId = useId();
  const { busy: busyId, run } = useBusyAction(showStatus, '');

  const trimmed = query.trim();
  // A query too short to search shows no results; a longer one keeps the last answer until the next comes.
  const results = trimmed.length >= MinimumQueryLength ? (search?.users ?? NoUsers) : NoUsers;

  // One shape for every action: the call, then the shell's reload of the list, and only then the success text.
  // The pressed button is disabled while it runs and its row may be gone afterwards; the focus stays near it.
  const runAction = (control: HTMLElement, rowId: string, call: () => Promise<unknown>, success: string) =>
    keepingFocus(
      control,
      () =>
        run(
          rowId,
          async () => {
            await call();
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
            <button type="button" onClick={() => void friendActions.refresh()}>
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
                      () => friendActions.remove(friendship.id),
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
                setQuery(event.target.value);
                friendActions.search(event.target.value);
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
                          () => friendActions.request(user.id),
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
                            () => friendActions.accept(friendship.id),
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
                            () => friendActions.remove(friendship.id),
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
                          () => friendActions.remove(friendship.id),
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
