import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { VerifyProgress, VerifyReport } from '../../native/downloads';
import { GameFilesPanel } from './GameFilesPanel';

const report = (overrides: Partial<VerifyReport> = {}): VerifyReport => ({
  recorded: true,
  files: 412,
  missing: [],
  changed: [],
  extra: [],
  ...overrides,
});

function renderPanel(answer: () => Promise<VerifyReport>) {
  let announce: (progress: VerifyProgress) => void = () => undefined;
  const files = {
    verify: vi.fn(answer),
    openLogsFolder: vi.fn(async () => undefined),
    openGameFolder: vi.fn(async () => undefined),
    onVerifyProgress: vi.fn((listener: (progress: VerifyProgress) => void) => {
      announce = listener;
      return () => undefined;
    }),
  };
  const repair = vi.fn(async () => undefined);
  render(<GameFilesPanel files={files} repair={repair} />);
  return { files, repair, announce: (progress: VerifyProgress) => act(() => announce(progress)) };
}

const verifyButton = () => screen.getByRole('button', { name: 'Verify game files' });
const repairButton = () => screen.queryByRole('button', { name: 'Repair' });

describe('Game files', () => {
  it.each([
    ['every file intact', report(), 'All 412 files verified', []],
    ['extras only', report({ extra: ['mods/big.pak'] }), 'All 412 files verified', []],
    [
      'missing and changed files',
      report({ missing: ['Korva.exe'], changed: ['Data/level.bin'] }),
      '2 files of 412 need repair',
      ['Missing Korva.exe', 'Changed Data/level.bin'],
    ],
    ['no record', report({ recorded: false, files: 0 }), /installed before the launcher kept one/, []],
  ])('%s', async (_name, answer, status, damaged) => {
    const { repair } = renderPanel(async () => answer);
    await userEvent.click(verifyButton());
    expect(await screen.findByText(status)).toBeInTheDocument();
    const list = screen.queryByRole('list', { name: 'Damaged files' });
    expect(
      list
        ? within(list)
            .getAllByRole('listitem')
            .map((item) => item.textContent)
        : [],
    ).toEqual(damaged);
    expect(screen.queryByRole('list', { name: 'Extra files' }) !== null).toBe(answer.extra.length > 0);
    const offersRepair = answer.missing.length + answer.changed.length > 0 || !answer.recorded;
    expect(repairButton() !== null).toBe(offersRepair);
    if (offersRepair) {
      await userEvent.click(repairButton()!);
      expect(repair).toHaveBeenCalledTimes(1);
      expect(repairButton()).toBeNull();
    }
  });

  it('shows the re-hash progress while it runs and keeps Verify disabled', async () => {
    let finish: (value: VerifyReport) => void = () => undefined;
    const { announce } = renderPanel(() => new Promise((done) => (finish = done)));
    await userEvent.click(verifyButton());
    expect(verifyButton()).toBeDisabled();
    announce({ bytesDone: 700_000_000, bytesExpected: 1_400_000_000, filesDone: 200, files: 412, finished: false });
    const bar = screen.getByRole('progressbar', { name: 'Verifying game files' });
    expect(bar).toHaveAttribute('aria-valuenow', '50');
    expect(bar).toHaveAttribute('aria-valuetext', '200 of 412 files · 700 MB of 1.4 GB');
    await act(async () => finish(report()));
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(verifyButton()).toBeEnabled();
  });

  it('failures show the host text', async () => {
    const { files } = renderPanel(() => Promise.reject(new Error('unknown path')));
    await userEvent.click(verifyButton());
    expect(await screen.findByRole('alert')).toHaveTextContent('unknown path');
    files.openGameFolder.mockRejectedValueOnce(new Error('Folder /games does not exist yet'));
    await userEvent.click(screen.getByRole('button', { name: 'Open game folder' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Folder /games does not exist yet');
    await userEvent.click(screen.getByRole('button', { name: 'Open logs folder' }));
    expect(files.openLogsFolder).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
