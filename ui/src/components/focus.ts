// True when the focused control went away and the browser fell back to the page itself.
export function focusFellToBody(): boolean {
  return document.activeElement === null || document.activeElement === document.body;
}
