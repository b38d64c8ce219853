import { useState } from 'react';
import { restoreFocusSoon } from './focus';
import { useShown } from './hooks';
import type { ReactNode } from 'react';
import type { LucideIcon } from 'lucide-react';

interface BusyButtonProps {
  run: () => Promise<unknown>;
  children: ReactNode;
  icon?: LucideIcon;
  className?: string;
  disabled?: boolean;
  // The id of the text saying why the button is disabled, or what it does.
  describedBy?: string;
}

// A button that stays disabled while its action runs and is always released afterwards; a focus the
// disabling dropped comes back to it.
export function BusyButton({ run, children, icon: Icon, className, disabled = false, describedBy }: BusyButtonProps) {
  const [busy, setBusy] = useState(false);
  const shown = useShown();
  const press = async (control: HTMLButtonElement) => {
    setBusy(true);
    try {
      await run();
    } catch {
      // The action reports its own failures; the mark must come off either way.
    } finally {
      if (shown()) {
        setBusy(false);
        restoreFocusSoon(control);
      }
    }
  };
  return (
    <button
      type="button"
      className={className}
      disabled={disabled || busy}
      aria-busy={busy || undefined}
      aria-describedby={describedBy}
      onClick={(event) => void press(event.currentTarget)}
    >
      {Icon && <Icon size={16} aria-hidden="true" />}
      {children}
    </button>
  );
}
