import type { AuthUser, ChatMessage, ChatThread, Friendship } from '@korva/contracts';
import { lazy, Suspense, type ReactNode } from 'react';
import type { Lobby } from '../model/records';
import { CommandCenterScreen } from '../screens/CommandCenter/CommandCenterScreen';
import type { LaunchMultiplayer, LaunchSinglePlayer } from '../model/launch';
import type { ViewId } from '../model/navigation';
import type { LobbyActions } from '../model/lobbies';
import type { DownloadsHost } from '../native/downloads';
import type { DownloadLimit } from '../model/downloadLimit';
import type { ShellActions, ShellState } from './store';
import type { RankedActions } from '../model/ranked';
import type { UnlockFaction } from '../model/factions';
import type { RecordReaders } from '../model/results';
import type { ChatActions, FriendActions, UserSearch } from '../model/social';
import { QueryKeys, useQuery } from './queries';
import type { QueryLayer } from './queries';

// The Command Center is the first screen after sign-in; every other screen loads the first time it is shown.
const ChatScreen = lazy(() => import('../screens/Chat/ChatScreen').then((m) => ({ default: m.ChatScreen })));
const FriendsScreen = lazy(() => import('../screens/Friends/FriendsScreen').then((m) => ({ default: m.FriendsScreen })));
const LobbyBrowserScreen = lazy(() => import('../screens/Lobbies/LobbyBrowserScreen').then((m) => ({ default: m.LobbyBrowserScreen })));
const LobbyRoomScreen = lazy(() => import('../screens/Lobbies/LobbyRoomScreen').then((m) => ({ default: m.LobbyRoomScreen })));
const MatchHistoryScreen = lazy(() => import('../screens/PostGame/MatchHistoryScreen').then((m) => ({ default: m.MatchHistoryScreen })));
const PostGameScreen = lazy(() => import('../screens/PostGame/PostGameScreen').then((m) => ({ default: m.PostGameScreen })));
const RankedScreen = lazy(() => import('../screens/Ranked/RankedScreen').then((m) => ({ default: m.RankedScreen })));
const GameFilesPanel = lazy(() => import('../screens/Settings/GameFilesPanel').then((m) => ({ default: m.GameFilesPanel })));
const SettingsPanel = lazy(() => import('../screens/Settings/SettingsPanel').then((m) => ({ default: m.SettingsPanel })));
const ShopScreen = lazy(() => import('../screens/Shop/ShopScreen').then((m) => ({ default: m.ShopScreen })));
const SinglePlayerScreen = lazy(() => import('../screens/Solo/SinglePlayerScreen').then((m) => ({ default: m.SinglePlayerScreen })));
const SoloLaunchPanel = lazy(() => import('../screens/Solo/SoloLaunchPanel').then((m) => ({ default: m.SoloLaunchPanel })));

// The shell as the view table sees it: state, intents, the derived values and the flows bound to the shell.
export interface ShellView extends ShellState {
  actions: ShellActions;
  selectedLobby: Lobby | undefined;
  downloadUrl: string | undefined;
  launchMultiplayer: LaunchMultiplayer;
  launchSinglePlayer: LaunchSinglePlayer;
  installGamePatch: () => Promise<void>;
  checkLauncherUpdate: () => Promise<void>;
  pauseDownload: () => Promise<void>;
  resumeDownload: () => Promise<void>;
  cancelDownload: () => Promise<void>;
  changeDownloadLimit: (limit: DownloadLimit) => Promise<void>;
  downloadBytes: number | undefined;
  repairGameFiles: () => Promise<void>;
  downloads: DownloadsHost;
  desktop: boolean;
  completeSignIn: (user: AuthUser) => Promise<void>;
  dismissBootcamp: () => Promise<void>;
  lobbyActions: LobbyActions;
  rankedActions: RankedActions;
  unlockFaction: UnlockFaction;
  records: RecordReaders;
  serviceUrl: string;
  friendActions: FriendActions;
  chatActions: ChatActions;
  queries: QueryLayer;
}

const NoFriendships: Friendship[] = [];

// Views of the session's server data read it from the query layer, the one place the shell keeps it.
function FriendsView({ s }: { s: ShellView }) {
  const friendships = useQuery<Friendship[]>(s.queries, QueryKeys.friends).data ?? NoFriendships;
  const search = useQuery<UserSearch>(s.queries, QueryKeys.userSearch).data;
  return <FriendsScreen friendships={friendships} search={search} showStatus={s.actions.showStatus} friendActions={s.friendActions} />;
}

function ChatView({ s }: { s: ShellView }) {
  const threads = useQuery<ChatThread[]>(s.queries, QueryKeys.chatThreads);
  const friendships = useQuery<Friendship[]>(s.queries, QueryKeys.friends).data ?? NoFriendships;
  const messages = useQuery<readonly ChatMessage[]>(s.queries, QueryKeys.messages(s.chatThreadId));
  return (
    <ChatScreen
      userId={s.userId}
      lobbies={s.lobbies}
      showStatus={s.actions.showStatus}
      unread={s.unreadByThread}
      threads={threads}
      friendships={friendships}
      selectedId={s.chatThreadId}
      messages={messages}
      chatActions={s.chatActions}
    />
  );
}

// Which screen each view shows and exactly what it is handed.
const Screens: Record<ViewId, (shell: ShellView) => ReactNode> = {
  home: (s) => (
    <CommandCenterScreen
      status={s.status}
      createGame={s.lobbyActions.createGame}
      openView={s.actions.openView}
      manifest={s.manifest}
      downloadUrl={s.downloadUrl}
      installGamePatch={s.installGamePatch}
      checkLauncherUpdate={s.checkLauncherUpdate}
      profile={s.profile}
      dismissBootcamp={s.dismissBootcamp}
      installProgress={s.installProgress}
      downloadControls={
        s.desktop
          ? {
              paused: s.downloadPaused,
              failed: s.downloadFailed,
              pause: s.pauseDownload,
              resume: s.resumeDownload,
              cancel: s.cancelDownload,
            }
          : undefined
      }
    />
  ),
  tutorial: (s) => (
    <SoloLaunchPanel
      mode="tutorial"
      factions={s.factions}
      profile={s.profile}
      dismissBootcamp={s.dismissBootcamp}
      launchSinglePlayer={s.launchSinglePlayer}
      singlePlayerLaunching={s.singlePlayerLaunching}
    />
  ),
  singleplayer: (s) => (
    <SinglePlayerScreen
      records={s.records}
      factions={s.factions}
      profile={s.profile}
      dismissBootcamp={s.dismissBootcamp}
      launchSinglePlayer={s.launchSinglePlayer}
      singlePlayerLaunching={s.singlePlayerLaunching}
    />
  ),
  korva: (s) => (
    <LobbyRoomScreen
      lobby={s.selectedLobby}
      userId={s.userId}
      hostEndpoint={s.hostEndpoint}
      hostEndpointEdited={s.actions.hostEndpointEdited}
      openView={s.actions.openView}
      lobbyActions={s.lobbyActions}
      factions={s.factions}
      profile={s.profile}
      lastMatchId={s.lastMatch?.id}
    />
  ),
  ranked: (s) => (
    <RankedScreen
      profile={s.profile}
      factions={s.factions}
      showStatus={s.actions.showStatus}
      openView={s.actions.openView}
      session={s.rankedSession}
      clock={s.rankedClock}
      busy={s.rankedBusy}
      rankedActions={s.rankedActions}
      records={s.records}
    />
  ),
  shop: (s) => <ShopScreen profile={s.profile} factions={s.factions} showStatus={s.actions.showStatus} unlockFaction={s.unlockFaction} />,
  lobbies: (s) => (
    <LobbyBrowserScreen
      lobbies={s.lobbies}
      userId={s.userId}
      selectLobby={s.actions.selectLobby}
      openView={s.actions.openView}
      lobbyActions={s.lobbyActions}
      profile={s.profile}
    />
  ),
  friends: (s) => <FriendsView s={s} />,
  chat: (s) => <ChatView s={s} />,
  history: (s) => <MatchHistoryScreen factions={s.factions} userId={s.userId} records={s.records} />,
  postgame: (s) => (
    <PostGameScreen
      lastMatch={s.lastMatch}
      factions={s.factions}
      userId={s.userId}
      progressionDelta={s.progressionDelta}
      openView={s.actions.openView}
      launchSinglePlayer={s.launchSinglePlayer}
      singlePlayerLaunching={s.singlePlayerLaunching}
    />
  ),
  // Inside the launcher window Settings also holds the game-files section, a component of its own.
  settings: (s) => (
    <>
      <SettingsPanel
        serviceUrl={s.serviceUrl}
        status={s.status}
        launcherLogPath={s.launcherLogPath}
        manifest={s.manifest}
        downloadUrl={s.downloadUrl}
        installGamePatch={s.installGamePatch}
        checkLauncherUpdate={s.checkLauncherUpdate}
        alertSettings={s.alertSettings}
        alertSettingsChanged={s.actions.alertSettingsChanged}
        downloads={
          s.desktop
            ? { limit: s.downloadLimit, changed: (limit) => void s.changeDownloadLimit(limit), downloadBytes: s.downloadBytes }
            : undefined
        }
      />
      {s.desktop && <GameFilesPanel files={s.downloads} repair={s.repairGameFiles} />}
    </>
  ),
};

// One entry per view: which screen the main area shows and exactly what it is handed.
export const Views = Object.fromEntries(
  Object.entries(Screens).map(([id, show]) => [id, (shell: ShellView) => <Suspense fallback={null}>{show(shell)}</Suspense>]),
) as Record<ViewId, (shell: ShellView) => ReactNode>;
