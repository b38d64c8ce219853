export type ViewId =
  'home' | 'tutorial' | 'singleplayer' | 'korva' | 'ranked' | 'shop' | 'lobbies' | 'friends' | 'chat' | 'history' | 'postgame' | 'settings';

export const ViewTitles: Readonly<Record<ViewId, string>> = {
  home: 'Command Center',
  tutorial: 'Bootcamp',
  singleplayer: 'Single Player',
  korva: 'Multiplayer',
  ranked: 'Ranked',
  shop: 'Shop',
  lobbies: 'Custom Lobbies',
  friends: 'Friends',
  chat: 'Chat',
  history: 'Match History',
  postgame: 'Post Game',
  settings: 'Settings',
};
