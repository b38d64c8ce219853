import { Activity, Gamepad2, History, MessageCircle, Play, Settings, Shield, ShoppingCart, Swords, UserPlus, Users } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';

import type { ViewId } from '../model/navigation';

export interface NavigationItem {
  view: ViewId;
  label: string;
  icon: LucideIcon;
}

// Sidebar order; "postgame" has no button because only the match watcher opens it.
export const NavigationItems: readonly NavigationItem[] = [
  { view: 'home', label: 'Home', icon: Activity },
  { view: 'tutorial', label: 'Bootcamp', icon: Play },
  { view: 'singleplayer', label: 'Single Player', icon: Swords },
  { view: 'korva', label: 'Multiplayer', icon: Gamepad2 },
  { view: 'ranked', label: 'Ranked', icon: Shield },
  { view: 'shop', label: 'Shop', icon: ShoppingCart },
  { view: 'lobbies', label: 'Lobbies', icon: Users },
  { view: 'friends', label: 'Friends', icon: UserPlus },
  { view: 'chat', label: 'Chat', icon: MessageCircle },
  { view: 'history', label: 'History', icon: History },
  { view: 'settings', label: 'Settings', icon: Settings },
];
