import type { Ref } from 'react';

interface TopBarProps {
  title: string;
  userName: string;
  online: boolean;
  headingRef?: Ref<HTMLHeadingElement>;
}

export function TopBar({ title, userName, online, headingRef }: TopBarProps) {
  return (
    <header className="topbar">
      <div>
        <span className="caption">Cross-platform launcher</span>
        <h1 ref={headingRef} tabIndex={-1}>
          {title}
        </h1>
      </div>
      <div className="profile-chip" role="group" aria-label="Player">
        {online && <span className="online-dot" aria-hidden="true" />}
        <span>{userName}</span>
      </div>
    </header>
  );
}
