import type { ReactNode } from 'react';

// Stands in for a view whose screen is not part of this build yet.
export function PlaceholderPanel({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <section className="panel placeholder-panel" aria-label={title}>
      <h2>{title}</h2>
      {children}
    </section>
  );
}
