import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { DownloadSettingsSection } from './DownloadSettingsSection';

describe('Settings › Downloads', () => {
  it.each([
    [1_400_000_000, 'Game download size: 1.4 GB'],
    [undefined, 'Game download size: not named by this release'],
  ])('shows the size before a download (%s)', (bytes, text) => {
    render(<DownloadSettingsSection limit={{ enabled: false, megabytesPerSecond: 5 }} changed={vi.fn()} downloadBytes={bytes} />);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('switches the limit on and takes a rate once the field is left, clamped to what it accepts', async () => {
    const changed = vi.fn();
    const { rerender } = render(
      <DownloadSettingsSection limit={{ enabled: false, megabytesPerSecond: 5 }} changed={changed} downloadBytes={undefined} />,
    );
    const rate = screen.getByRole('spinbutton', { name: 'Download speed limit in MB/s' });
    expect(rate).toBeDisabled();
    await userEvent.click(screen.getByRole('checkbox', { name: 'Limit download speed' }));
    expect(changed).toHaveBeenLastCalledWith({ enabled: true, megabytesPerSecond: 5 });

    rerender(<DownloadSettingsSection limit={{ enabled: true, megabytesPerSecond: 5 }} changed={changed} downloadBytes={undefined} />);
    const enabled = screen.getByRole('spinbutton', { name: 'Download speed limit in MB/s' });
    await userEvent.clear(enabled);
    await userEvent.type(enabled, '2.25{Enter}');
    expect(changed).toHaveBeenLastCalledWith({ enabled: true, megabytesPerSecond: 2.3 });
    await userEvent.clear(enabled);
    await userEvent.type(enabled, '0{Enter}');
    expect(changed).toHaveBeenLastCalledWith({ enabled: true, megabytesPerSecond: 0.1 });
    expect(enabled).toHaveFocus();
  });
});
