import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import type { AuthUser, Friendship } from '@korva/contracts';
import { focusFellToBody } from '../components/focus';
import type { UnlockFaction } from '../model/factions';
import type { DownloadLimit } from '../model/downloadLimit';
import type { LaunchMultiplayer, LaunchSinglePlayer } from '../model/launch';
import { ViewTitles } from '../model/navigation';
import type { ViewId } from '../model/navigation';
import { SignInScreen } from '../screens/SignIn/SignInScreen';
import { downloadBytes, downloadUrl, selectedLobby } from './derived';
import { defaultShellDeps } from './deps';
import type { ShellDeps } from './deps';
import {
  cancelDownload,
  checkLauncherUpdate,
  installGamePatch,
  launchMultiplayer,
  launchSinglePlayer,
  pauseDownload,
  changeDownloadLimit,
  repairGameFiles,
  resumeDownload,
} from './flows';
import type { Shell } from './types';
import { lobbyActions } from './lobbyFlows';
import { incomingRequests } from '../model/social';
import { QueryKeys, useQuery } from './queries';
import { chatActions, friendActions } from './socialFlows';
import { NoticeRegion } from './NoticeRegion';
import { unlockAlertSound } from './alertSound';
import { RankedBar } from './RankedBar';
import { recordReaders } from './records';
import { isQueueActive, rankedActions } from './rankedQueue';
import { createShell, logOut, runShell } from './session';
import { completeSignIn, dismissBootcamp, signInActions, unlockFaction } from './signIn';
import { Sidebar } from './Sidebar';
import type { ShellStoreState } from './store';
import { TopBar } from './TopBar';
import { Views } from './views';
import type { ShellView } from './views';
import './shell.css';

export { LobbyPollIntervalMs } from './session';

const SignedOutTitle = 'Korva';

type Flows = ReturnType<typeof bindFlows>;

function bindFlows(shell: Shell) {
  return {
    launchMultiplayer: ((...args) => launchMultiplayer(shell, ...args)) as LaunchMultiplayer,
    launchSinglePlayer: ((...args) => launchSinglePlayer(shell, ...args)) as LaunchSinglePlayer,
    installGamePatch: () => installGamePatch(shell),
    checkLauncherUpdate: () => checkLauncherUpdate(shell),
    pauseDownload: () => pauseDownload(shell),
    resumeDownload: () => resumeDownload(shell),
    cancelDownload: () => cancelDownload(shell),
    changeDownloadLimit: (limit: DownloadLimit) => changeDownloadLimit(shell, limit),
    repairGameFiles: () => repairGameFiles(shell),
    downloads: shell.deps.downloads,
    // The host is there from the first script on, or never.
    desktop: shell.deps.isDesktopHost(),
    logOut: () => logOut(shell),
    completeSignIn: (user: AuthUser) => completeSignIn(shell, user),
    signIn: signInActions(shell),
    dismissBootcamp: () => dismissBootcamp(shell),
    lobbyActions: lobbyActions(shell),
    rankedActions: rankedActions(shell),
    unlockFaction: ((kind, factionId) => unlockFaction(shell, kind, factionId)) as UnlockFaction,
    records: recordReaders(shell.deps.service),
    serviceUrl: shell.deps.reportUrl,
    friendActions: friendActions(shell),
    chatActions: chatActions(shell),
    queries: shell.queries,
  };
}

// Wires the store, the flows and the view table together; the logic lives in session.ts and the flow modules.
// Each part subscribes to what it shows, so an install-progress snapshot redraws the bars, not the open screen.
export function AppShell({ deps }: { deps?: ShellDeps }) {
  const [shell] = useState(() => createShell(deps ?? defaultShellDeps()));
  const flows = useMemo(() => bindFlows(shell), [shell]);
  const view = useStore(shell.store, (state) => state.view);
  const signedIn = useStore(shell.store, (state) => state.signedIn);
  const userName = useStore(shell.store, (state) => state.userName);
  const heading = useRef<HTMLHeadingElement>(null);
  const content = useRef<HTMLDivElement>(null);

  useEffect(() => runShell(shell), [shell]);

  useEffect(() => {
    const stop = () => {
      window.removeEventListener('pointerdown', unlock);
      window.removeEventListener('keydown', unlock);
    };
    const unlock = () => {
      unlockAlertSound();
      stop();
    };
    window.addEventListener('pointerdown', unlock);
    window.addEventListener('keydown', unlock);
    return stop;
  }, []);

  // Signing in, or a screen switching the view, removes the control under the focus; hand it to the
  // view's heading instead of leaving it on the page body.
  useEffect(() => {
    if (signedIn && focusFellToBody()) heading.current?.focus();
  }, [signedIn, view]);

  return (
    <div className="shell">
      {/* The first stop of the page: past the navigation straight to the open screen. */}
      <a
        className="skip-link"
        href="#content"
        onClick={(event) => {
          event.preventDefault();
          content.current?.focus();
        }}
      >
        Skip to content
      </a>
      <ShellSidebar shell={shell} flows={flows} />
      <main className="main">
        {/* Signed out, no view is open: the sign-in form is the page, and nobody is online yet. */}
        <TopBar title={signedIn ? ViewTitles[view] : SignedOutTitle} userName={userName} online={signedIn} headingRef={heading} />
        {signedIn && <ShellBars shell={shell} flows={flows} />}
        {/* Keyed by view: every view opens scrolled to its top, not where the last one was left. */}
        <div className="content" id="content" tabIndex={-1} ref={content} key={view}>
          {signedIn ? <CurrentView shell={shell} flows={flows} /> : <SignInView shell={shell} flows={flows} />}
        </div>
      </main>
    </div>
  );
}

function ShellSidebar({ shell, flows }: { shell: Shell; flows: Flows }) {
  // The badge reads the same entry the Friends view shows, so the two never disagree.
  const friendships = useQuery<Friendship[]>(shell.queries, QueryKeys.friends).data;
  const requests = useMemo(() => incomingRequests(friendships ?? []), [friendships]);
  const { view, signedIn, manifest, installProgress, unread } = useStore(
    shell.store,
    useShallow((state) => ({
      view: state.view,
      signedIn: state.signedIn,
      manifest: state.manifest,
      installProgress: state.installProgress,
      unread: Object.values(state.unreadByThread).reduce((sum, count) => sum + count, 0),
    })),
  );
  const badges = useMemo(
    () => ({
      chat: { count: unread, one: 'unread message', many: 'unread messages' },
      friends: { count: requests, one: 'friend request', many: 'friend requests' },
    }),
    [unread, requests],
  );
  return (
    <Sidebar
      view={view}
      onNavigate={shell.store.getState().actions.openView}
      signedIn={signedIn}
      onLogOut={flows.logOut}
      manifest={manifest}
      onCheckForUpdates={() => void flows.checkLauncherUpdate()}
      installProgress={installProgress}
      badges={signedIn ? badges : undefined}
    />
  );
}

// Views that draw the status line themselves show no notice beside it.
const StatusLineViews: readonly ViewId[] = ['home', 'settings'];

// Under the top bar on every screen: the ranked queue while it runs (the Ranked view shows it in its card),
// and the notice of the last action.
function ShellBars({ shell, flows }: { shell: Shell; flows: Flows }) {
  const { view, notice, rankedSession, rankedClock, rankedBusy, userId } = useStore(
    shell.store,
    useShallow((state) => {
      const queued = state.view !== 'ranked' && isQueueActive(state.rankedSession, state.activeMatchId);
      return {
        view: state.view,
        notice: state.notice,
        rankedSession: queued ? state.rankedSession : null,
        rankedClock: queued ? state.rankedClock : 0,
        rankedBusy: queued ? state.rankedBusy : '',
        userId: state.userId,
      };
    }),
  );
  const { noticeDismissed, openView } = shell.store.getState().actions;
  return (
    <div className="shell-bars">
      {rankedSession && (
        <RankedBar
          session={rankedSession}
          clock={rankedClock}
          busy={rankedBusy}
          userId={userId}
          actions={flows.rankedActions}
          openView={openView}
        />
      )}
      {!StatusLineViews.includes(view) && <NoticeRegion notice={notice} dismiss={noticeDismissed} />}
    </div>
  );
}

function SignInView({ shell, flows }: { shell: Shell; flows: Flows }) {
  const status = useStore(shell.store, (state) => state.status);
  return (
    <SignInScreen
      status={status}
      showStatus={shell.store.getState().actions.showStatus}
      completeSignIn={flows.completeSignIn}
      signIn={flows.signIn}
    />
  );
}

const NoUnread: Readonly<Record<string, number>> = {};

// Only the Command Center shows the install bars and only Ranked the queue clock, so the other views do not
// follow those; no view draws the notice.
function viewState({ actions, ...state }: ShellStoreState): ShellStoreState {
  const ranked = state.view === 'ranked';
  return {
    ...state,
    actions,
    installProgress: state.view === 'home' ? state.installProgress : null,
    notice: null,
    unreadByThread: state.view === 'chat' ? state.unreadByThread : NoUnread,
    rankedClock: ranked ? state.rankedClock : 0,
    rankedSession: ranked ? state.rankedSession : null,
    rankedBusy: ranked ? state.rankedBusy : '',
  };
}

function CurrentView({ shell, flows }: { shell: Shell; flows: Flows }) {
  const { actions, ...state } = useStore(shell.store, useShallow(viewState));
  const shown: ShellView = {
    ...state,
    actions,
    ...flows,
    selectedLobby: selectedLobby(state.lobbies, state.activeLobbyId, state.userId),
    downloadUrl: downloadUrl(state.manifest),
    downloadBytes: downloadBytes(state.manifest),
  };
  return Views[state.view](shown);
}

// The open view of a shell made elsewhere, without the frame around it: screen tests drive one view this way.
export function OpenView({ shell }: { shell: Shell }) {
  const flows = useMemo(() => bindFlows(shell), [shell]);
  return <CurrentView shell={shell} flows={flows} />;
}
