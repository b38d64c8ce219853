// Which alerts the player wants when the launcher is not in front; kept per account, all on at first.
export interface AlertSettings {
  matchFound: boolean;
  messages: boolean;
  sound: boolean;
}

export const DefaultAlertSettings: Readonly<AlertSettings> = { matchFound: true, messages: true, sound: true };

// Unreadable or partial stored text falls back, field by field, to the defaults.
export function parseAlertSettings(text: string | null): AlertSettings {
  let stored: unknown;
  try {
    stored = text ? JSON.parse(text) : undefined;
  } catch {
    stored = undefined;
  }
  const record = typeof stored === 'object' && stored !== null ? (stored as Record<string, unknown>) : {};
  const flag = (name: keyof AlertSettings) => (typeof record[name] === 'boolean' ? (record[name] as boolean) : DefaultAlertSettings[name]);
  return { matchFound: flag('matchFound'), messages: flag('messages'), sound: flag('sound') };
}
