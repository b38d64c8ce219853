import { useCallback, useEffect, useRef, useState } from 'react';
import { ServiceBaseUrl, clearSession, hasSession } from '../api/client';
import { listLobbies } from '../api/lobbies';
import { getProfile, listFactions } from '../api/profile';
import { getLatestRelease } from '../api/releases';
import { StorageKeys, readStored, removeStored, writeStored } from '../api/storage';
import { getToken } from '../api/tokenStore';
import { ExternalLink } from '../components/ExternalLink';
import { PlaceholderPanel } from '../components/PlaceholderPanel';
import { DefaultFactions } from '../model/factions';
import { DemoLobbies } from '../model/play';
import type { Faction, Lobby, MatchRecord, PlayerProfile, ProgressionDelta, ReleaseManifest } from '../model/records';
import { isDesktopHost, native } from '../native';
import { SignInScreen } from '../screens/SignIn/SignInScreen';
import { downloadUrl, platformName, selectedLobby } from './derived';
import { checkLauncherUpdate } from './flows';
import { initialHostEndpoint, storeHostEndpoint, withDefaultPort } from './hostEndpoint';
import { ViewTitles } from './navigation';
import { ShellContext } from './ShellContext';
import type { ShellState } from './ShellContext';
import type { ViewId } from './navigation';
import { Sidebar } from './Sidebar';
import { TopBar } from './TopBar';
import './shell.css';

export const LobbyPollIntervalMs = 2500;

export function AppShell() {
  const [view, setView] = useState<ViewId>('home');
  const [lobbies, setLobbies] = useState<Lobby[]>(() => [...DemoLobbies]);
  const [status, setStatus] = useState('Log in to create a game');
  const [userName, setUserName] = useState('Guest');
  const [userId, setUserId] = useState('');
  const [signedIn, setSignedIn] = useState(false);
  const [hostEndpoint, setHostEndpointState] = useState(() => initialHostEndpoint());
  const [activeLobbyId, setActiveLobbyId] = useState('');
  const [factions, setFactions] = useState<Faction[]>(() => [...DefaultFactions]);
  const [manifest, setManifest] = useState<ReleaseManifest | null>(null);
  const [logPath, setLogPath] = useState('');
  const [activeMatchId, setActiveMatchId] = useState(() => readStored(StorageKeys.activeMatchId) ?? '');
  const [lastMatch, setLastMatch] = useState<MatchRecord | null>(null);
  const [delta, setDelta] = useState<ProgressionDelta | null>(null);
  const [profile, setProfile] = useState<PlayerProfile | null>(null);

  // Install keys outlive sign-outs; the session counter lets late install answers see they are stale.
  const installKeys = useRef(new Set<string>());
  const session = useRef({ generation: 0, signedIn: false, manifest: null as ReleaseManifest | null });
  session.current.signedIn = signedIn;
  session.current.manifest = manifest;

  const setHostEndpoint = useCallback((value: string) => {
    setHostEndpointState(value);
    storeHostEndpoint(value);
  }, []);

  // Start-up: four independent requests; only a failed session restore is reported.
  useEffect(() => {
    let cancelled = false;
    native.launcherLogPath().then(
      (path) => !cancelled && setLogPath(path),
      () => undefined,
    );
    listFactions().then(
      (list) => !cancelled && setFactions(list),
      () => undefined,
    );
    getLatestRelease(platformName()).then(
      (release) => !cancelled && setManifest(release),
      () => undefined,
    );
    if (hasSession()) {
      const restoring = getToken();
      void (async () => {
        try {
          const restored = await getProfile();
          if (cancelled) return;
          setUserName(restored.displayName);
          setUserId(restored.id);
          setProfile(restored);
          setSignedIn(true);
          setStatus(`Signed in as ${restored.displayName}`);
          const list = await listLobbies();
          if (!cancelled) setLobbies(list);
        } catch {
          // A sign-in that finished meanwhile owns a newer token; an old token's failure must not end it.
          if (cancelled || getToken() !== restoring) return;
          clearSession();
          setUserName('Guest');
          setUserId('');
          setProfile(null);
          setSignedIn(false);
          setStatus('Session expired. Log in to create a game.');
        }
      })();
    }
    return () => {
      cancelled = true;
    };
  }, []);

  // Lobby polling runs only while signed in; sign-in and restore load the first list themselves.
  useEffect(() => {
    if (!signedIn) return;
    let cancelled = false;
    const timer = setInterval(() => {
      listLobbies().then(
        (list) => !cancelled && setLobbies(list),
        () => undefined,
      );
    }, LobbyPollIntervalMs);
    return () => {
      cancelled = true;
      clearInterval(timer);
    };
  }, [signedIn]);

  // Background install: once per platform and game version, only inside the launcher window.
  useEffect(() => {
    if (!signedIn || !manifest || !isDesktopHost()) return;
    const key = `${platformName()}:${manifest.gameVersion}`;
    if (installKeys.current.has(key)) return;
    installKeys.current.add(key);
    const generation = session.current.generation;
    const stillCurrent = () =>
      session.current.generation === generation && session.current.signedIn && session.current.manifest === manifest;
    setStatus(`Preparing Korva ${manifest.gameVersion}. Downloading game files if needed...`);
    native.installGameUpdate({ manifest }).then(
      (game) => {
        if (stillCurrent()) setStatus(`Korva game ${game.version} is ready.`);
      },
      (failure: unknown) => {
        installKeys.current.delete(key);
        if (!stillCurrent()) return;
        setStatus(failure instanceof Error ? `Could not prepare game: ${failure.message}` : 'Could not prepare game files');
      },
    );
  }, [signedIn, manifest]);

  const logOut = useCallback(() => {
    session.current.generation += 1;
    clearSession();
    setUserName('Guest');
    setUserId('');
    setProfile(null);
    setSignedIn(false);
    setActiveMatchId('');
    removeStored(StorageKeys.activeMatchId);
    setLastMatch(null);
    setDelta(null);
    setStatus('Logged out');
  }, []);

  const runUpdateCheck = useCallback(() => void checkLauncherUpdate(setStatus), []);

  const title = ViewTitles[view];
  const download = downloadUrl(manifest);

  function content() {
    switch (view) {
      case 'home':
        return (
          <PlaceholderPanel title={title}>
            <p className="status-line" role="status">{status}</p>
          </PlaceholderPanel>
        );
      case 'korva': {
        const lobby = shell.selectedLobby;
        return (
          <PlaceholderPanel title={title}>
            <p className="muted">
              {lobby ? `${lobby.name} · ${lobby.mapId}` : 'No lobby selected'} · Host {withDefaultPort(hostEndpoint)}
            </p>
          </PlaceholderPanel>
        );
      }
      case 'settings':
        return (
          <PlaceholderPanel title={title}>
            <dl className="rows">
              <dt>API</dt>
              <dd>{ServiceBaseUrl}</dd>
              <dt>Log</dt>
              <dd>{logPath || 'Available in the desktop launcher'}</dd>
              <dt>Status</dt>
              <dd role="status">{status}</dd>
            </dl>
            <ExternalLink href={download}>Korva artifact link</ExternalLink>
          </PlaceholderPanel>
        );
      default:
        return <PlaceholderPanel title={title} />;
    }
  }

  const shell: ShellState = {
    view,
    setView,
    status,
    setStatus,
    userName,
    userId,
    signedIn,
    profile,
    setProfile,
    factions,
    setFactions,
    lobbies,
    setLobbies,
    activeLobbyId,
    setActiveLobbyId,
    selectedLobby: selectedLobby(lobbies, activeLobbyId, userId),
    hostEndpoint,
    setHostEndpoint,
    manifest,
    downloadUrl: download,
    launcherLogPath: logPath,
    activeMatchId,
    setActiveMatchId: (id: string) => {
      setActiveMatchId(id);
      if (id) writeStored(StorageKeys.activeMatchId, id);
      else removeStored(StorageKeys.activeMatchId);
    },
    lastMatch,
    setLastMatch,
    progressionDelta: delta,
    setProgressionDelta: setDelta,
    checkLauncherUpdate: runUpdateCheck,
  };

  return (
    <div className="shell">
      <Sidebar
        view={view}
        onNavigate={setView}
        signedIn={signedIn}
        onLogOut={logOut}
        manifest={manifest}
        onCheckForUpdates={runUpdateCheck}
      />
      <main className="main">
        <TopBar title={title} userName={userName} />
        <div className="content">
          {signedIn ? (
            <ShellContext.Provider value={shell}>{content()}</ShellContext.Provider>
          ) : (
            <SignInScreen
              setUserName={setUserName}
              setUserId={setUserId}
              setProfile={setProfile}
              setStatus={setStatus}
              setSignedIn={setSignedIn}
              setLobbies={setLobbies}
            />
          )}
        </div>
      </main>
    </div>
  );
}

