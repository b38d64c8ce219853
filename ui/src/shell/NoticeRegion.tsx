import { X } from 'lucide-react';
import { useEffect } from 'react';
import { NoticeLifetimeMs } from '../model/notice';
import type { Notice } from '../model/notice';

// The last action's outcome on the screen where it was taken. Both live regions stay in the page so a new
// text is announced: politely for outcomes, at once for failures. Gone after a few seconds or when dismissed.
export function NoticeRegion({ notice, dismiss }: { notice: Notice | null; dismiss: (id: number) => void }) {
  useEffect(() => {
    if (!notice) return undefined;
    const timer = setTimeout(() => dismiss(notice.id), NoticeLifetimeMs[notice.tone]);
    return () => clearTimeout(timer);
  }, [notice, dismiss]);
  return (
    <div className={`notice-area${notice ? ` notice-${notice.tone}` : ''}`}>
      <p className="notice-text" role="status">
        {notice?.tone === 'info' ? notice.text : ''}
      </p>
      <p className="notice-text" role="alert">
        {notice?.tone === 'failure' ? notice.text : ''}
      </p>
      {notice && (
        <button
          type="button"
          className="icon-button notice-dismiss"
          aria-label="Dismiss notice"
          title="Dismiss notice"
          onClick={() => dismiss(notice.id)}
        >
          <X size={16} aria-hidden="true" />
        </button>
      )}
    </div>
  );
}
