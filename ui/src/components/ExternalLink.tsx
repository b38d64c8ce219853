import type { ReactNode } from 'react';

// Addresses from the service open outside the launcher; only web pages, never script or file URLs.
export function isWebAddress(address: string): boolean {
  try {
    const url = new URL(address);
    return url.protocol === 'https:' || url.protocol === 'http:';
  } catch {
    return false;
  }
}

// A link that opens in a new browser window without opener or referrer; renders nothing for other addresses.
export function ExternalLink({ href, children }: { href: string | undefined; children: ReactNode }) {
  if (!href || !isWebAddress(href)) return null;
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" referrerPolicy="no-referrer">
      {children}
    </a>
  );
}
