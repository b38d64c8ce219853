import type { Ref } from 'react';

export function TopBar({ title, userName, headingRef }: { title: string; userName: string; headingRef?: Ref<HTMLHeadingElement> }) {
  return (
    <header className="topbar">
      <div>
        <span className="caption">Cross-platform launcher</span>
        <h1 ref={headingRef} tabIndex={-1}>
          {title}
        </h1>
      </div>
      <div className="profile-chip" role="group" aria-label="Player">
        <span className="online-dot" aria-hidden="true" />
        <span>{userName}</span>
      </div>
    </header>
  );
}
