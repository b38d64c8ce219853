// A failure that is an error object shows its own message; anything else shows the action's fixed text.
export function failureText(failure: unknown, fallback: string): string {
  return failure instanceof Error ? failure.message : fallback;
}
