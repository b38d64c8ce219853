// Whose direct messages call the player back: friends only, or anyone who writes.
export type MessageAlertSenders = 'friends' | 'anyone';
export const MessageAlertSenderChoices: readonly { value: MessageAlertSenders; label: string }[] = [
  { value: 'friends', label: 'Friends' },
  { value: 'anyone', label: 'Anyone' },
];

// Which alerts the player wants when the launcher is not in front; kept per account, all on at first, and
// messages from friends only, so a stranger cannot put text on the player's desktop.
export interface AlertSettings {
  matchFound: boolean;
  messages: boolean;
  messagesFrom: MessageAlertSenders;
  sound: boolean;
}

export const DefaultAlertSettings: Readonly<AlertSettings> = { matchFound: true, messages: true, messagesFrom: 'friends', sound: true };

// Unreadable or partial stored text falls back, field by field, to the defaults.
export function parseAlertSettings(text: string | null): AlertSettings {
  let stored: unknown;
  try {
    stored = text ? JSON.parse(text) : undefined;
  } catch {
    stored = undefined;
  }
  const record = typeof stored === 'object' && stored !== null ? (stored as Record<string, unknown>) : {};
  const flag = (name: 'matchFound' | 'messages' | 'sound') =>
    typeof record[name] === 'boolean' ? (record[name] as boolean) : DefaultAlertSettings[name];
  const messagesFrom =
    MessageAlertSenderChoices.find((choice) => choice.value === record.messagesFrom)?.value ?? DefaultAlertSettings.messagesFrom;
  return { matchFound: flag('matchFound'), messages: flag('messages'), messagesFrom, sound: flag('sound') };
}
