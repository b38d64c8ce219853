import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { SignInScreen } from '../screens/SignIn/SignInScreen';
import { downloadUrl, selectedLobby } from './derived';
import { defaultShellDeps } from './deps';
import type { ShellDeps } from './deps';
import type { LaunchMultiplayer } from '../screens/Lobbies/lobbyActions';
import { checkLauncherUpdate, installGamePatch, launchMultiplayer, launchSinglePlayer } from './flows';
import { ViewTitles } from './navigation';
import { createShell, logOut, runShell } from './session';
import { Sidebar } from './Sidebar';
import { TopBar } from './TopBar';
import { focusFellToBody } from '../components/focus';
import { Views } from './views';
import type { ShellView } from './views';
import './shell.css';

export { LobbyPollIntervalMs } from './session';

// Wires the store, the flows and the view table together; the logic lives in session.ts and flows.ts.
export function AppShell({ deps }: { deps?: ShellDeps }) {
  const [shell] = useState(() => createShell(deps ?? defaultShellDeps()));
  const state = useStore(shell.store);
  const heading = useRef<HTMLHeadingElement>(null);

  useEffect(() => runShell(shell), [shell]);

  // Signing in, or a screen switching the view, removes the control under the focus; hand it to the
  // view's heading instead of leaving it on the page body.
  useEffect(() => {
    if (state.signedIn && focusFellToBody()) heading.current?.focus();
  }, [state.signedIn, state.view]);

  const flows = useMemo(
    () => ({
      launchMultiplayer: (...args: Parameters<LaunchMultiplayer>) => launchMultiplayer(shell, ...args),
      launchSinglePlayer: (...args: Parameters<ShellView['launchSinglePlayer']>) => launchSinglePlayer(shell, ...args),
      installGamePatch: () => installGamePatch(shell),
      checkLauncherUpdate: () => checkLauncherUpdate(shell),
      logOut: () => logOut(shell),
    }),
    [shell],
  );

  const view: ShellView = {
    ...state,
    ...flows,
    selectedLobby: selectedLobby(state.lobbies, state.activeLobbyId, state.userId),
    downloadUrl: downloadUrl(state.manifest),
  };

  return (
    <div className="shell">
      <Sidebar
        view={state.view}
        onNavigate={state.setView}
        signedIn={state.signedIn}
        onLogOut={flows.logOut}
        manifest={state.manifest}
        onCheckForUpdates={() => void flows.checkLauncherUpdate()}
        installProgress={state.installProgress}
      />
      <main className="main">
        <TopBar title={ViewTitles[state.view]} userName={state.userName} headingRef={heading} />
        {/* Keyed by view: every view opens scrolled to its top, not where the last one was left. */}
        <div className="content" key={state.view}>
          {state.signedIn ? (
            Views[state.view](view)
          ) : (
            <SignInScreen
              status={state.status}
              setUserName={state.setUserName}
              setUserId={state.setUserId}
              setProfile={state.setProfile}
              setStatus={state.setStatus}
              setSignedIn={state.setSignedIn}
              setLobbies={state.setLobbies}
            />
          )}
        </div>
      </main>
    </div>
  );
}
