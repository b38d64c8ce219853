import { Bell } from 'lucide-react';
import { MessageAlertSenderChoices } from '../../model/alerts';
import type { AlertSettings, MessageAlertSenders } from '../../model/alerts';

export interface AlertSettingsSectionProps {
  settings: AlertSettings;
  changed: (settings: AlertSettings) => void;
}

const Toggles: readonly { key: 'matchFound' | 'messages' | 'sound'; label: string }[] = [
  { key: 'matchFound', label: 'Alert me when a match is found' },
  { key: 'messages', label: 'Alert me on new messages' },
  { key: 'sound', label: 'Play a sound' },
];

// How the launcher calls the player back while its window is not in front; kept for this account.
export function AlertSettingsSection({ settings, changed }: AlertSettingsSectionProps) {
  return (
    <section className="alert-settings" aria-labelledby="alert-settings-heading">
      <h3 id="alert-settings-heading">
        <Bell size={16} aria-hidden="true" /> Alerts
      </h3>
      <p className="muted">While the launcher is not in front: a desktop notification and a flashing taskbar entry.</p>
      {Toggles.map(({ key, label }) => (
        <label className="alert-toggle" key={key}>
          <input type="checkbox" checked={settings[key]} onChange={(event) => changed({ ...settings, [key]: event.target.checked })} />
          <span>{label}</span>
        </label>
      ))}
      <label className="alert-toggle">
        <span>Alert me on messages from:</span>
        <select
          value={settings.messagesFrom}
          disabled={!settings.messages}
          onChange={(event) => changed({ ...settings, messagesFrom: event.target.value as MessageAlertSenders })}
        >
          {MessageAlertSenderChoices.map(({ value, label }) => (
            <option key={value} value={value}>
              {label.toLowerCase()}
            </option>
          ))}
        </select>
      </label>
    </section>
  );
}
