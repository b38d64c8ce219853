import { LogOut, RefreshCw, Swords } from 'lucide-react';
import { InstallProgressBar } from '../components/InstallProgressBar';
import type { InstallProgress } from '../model/installProgress';
import type { ReleaseManifest } from '../model/records';
import { NavigationItems } from './navigation';
import type { ViewId } from '../model/navigation';

interface SidebarProps {
  view: ViewId;
  onNavigate: (view: ViewId) => void;
  signedIn: boolean;
  onLogOut: () => void;
  manifest: ReleaseManifest | null;
  onCheckForUpdates: () => void;
  installProgress?: InstallProgress | null;
  // A count beside a navigation item (unread messages, friend requests) and what it counts, for screen readers.
  badges?: Partial<Record<ViewId, { count: number; one: string; many: string }>>;
}

export function Sidebar({ view, onNavigate, signedIn, onLogOut, manifest, onCheckForUpdates, installProgress, badges = {} }: SidebarProps) {
  return (
    <aside className="sidebar">
      <div className="brand">
        <span className="brand-mark" aria-hidden="true">
          <Swords size={22} />
        </span>
        <div>
          <strong>Korva</strong>
          <span className="brand-sub">{manifest ? `Launcher ${manifest.launcherVersion}` : 'Launcher'}</span>
        </div>
      </div>

      <nav className="nav" aria-label="Main">
        {NavigationItems.map(({ view: id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            className={id === view ? 'nav-button active' : 'nav-button'}
            aria-current={id === view ? 'page' : undefined}
            onClick={() => onNavigate(id)}
          >
            <Icon size={18} aria-hidden="true" />
            <span>{label}</span>
            <Badge badge={badges[id]} />
          </button>
        ))}
      </nav>

      {signedIn && (
        <button type="button" className="nav-button logout" onClick={onLogOut}>
          <LogOut size={18} aria-hidden="true" />
          <span>Log out</span>
        </button>
      )}

      <div className="update-box">
        <div className="update-box-build">
          <span className="caption">Game build</span>
          <strong>{manifest?.gameVersion ?? '0.1.0'}</strong>
          {installProgress && <InstallProgressBar progress={installProgress} variant="thin" />}
        </div>
        <button type="button" className="icon-button" title="Check for updates" aria-label="Check for updates" onClick={onCheckForUpdates}>
          <RefreshCw size={16} aria-hidden="true" />
        </button>
      </div>
    </aside>
  );
}

function Badge({ badge }: { badge?: { count: number; one: string; many: string } }) {
  if (!badge || badge.count <= 0) return null;
  return (
    <span className="nav-badge">
      <span aria-hidden="true">{badge.count}</span>
      <span className="visually-hidden">{`${badge.count} ${badge.count === 1 ? badge.one : badge.many}`}</span>
    </span>
  );
}
