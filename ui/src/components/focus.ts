// True when the focused control went away and the browser fell back to the page itself.
export function focusFellToBody(): boolean {
  return document.activeElement === null || document.activeElement === document.body;
}

// Once the screen has redrawn after an action, puts a focus that fell to the page back on the pressed
// control, or, when that is gone or disabled for good, on the nearest sensible place the screen names.
export function restoreFocusSoon(control: HTMLElement | null, fallback?: () => HTMLElement | null | undefined): void {
  setTimeout(() => {
    if (!focusFellToBody()) return;
    const usable = control?.isConnected && !(control as HTMLButtonElement).disabled;
    const target = usable ? control : fallback?.();
    target?.focus();
  }, 0);
}

// Runs an action started from `control` and keeps the focus in the screen whatever the action redraws.
export async function keepingFocus<T>(
  control: HTMLElement | null,
  action: () => Promise<T>,
  fallback?: () => HTMLElement | null | undefined,
): Promise<T> {
  try {
    return await action();
  } finally {
    restoreFocusSoon(control, fallback);
  }
}
