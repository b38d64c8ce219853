import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { InstallPhase, InstallProgress } from '../model/installProgress';
import { DownloadControls } from './DownloadControls';

const snapshot = (phase: InstallPhase, finished = false): InstallProgress => ({
  install: 1,
  gameVersion: '0.2.0',
  phase,
  bytesDone: 312_000_000,
  bytesExpected: 1_400_000_000,
  chunk: 0,
  chunkCount: 0,
  entriesExtracted: 0,
  bytesPerSecond: 12_000_000,
  finished,
});

describe('Download controls', () => {
  it.each([
    ['downloading', snapshot('downloading'), false, ['Pause', 'Cancel']],
    ['paused', null, true, ['Resume', 'Cancel']],
    ['downloading again after Resume', snapshot('downloading'), true, ['Pause', 'Cancel']],
    ['unpacking: too late to pause', snapshot('extracting'), false, []],
    ['waiting for another install', snapshot('waiting'), false, []],
    ['finished', snapshot('downloading', true), false, []],
    ['idle', null, false, []],
    ['failed', null, false, ['Retry', 'Cancel'], true],
    ['failed, then paused by a later try', null, true, ['Resume', 'Cancel'], true],
    ['downloading again after Retry', snapshot('downloading'), false, ['Pause', 'Cancel'], true],
  ])('%s', (_name, progress, paused, buttons, failed = false) => {
    render(<DownloadControls progress={progress} paused={paused} failed={failed} pause={vi.fn()} resume={vi.fn()} cancel={vi.fn()} />);
    expect(screen.queryAllByRole('button').map((button) => button.textContent)).toEqual(buttons);
  });

  it('each button runs its flow', async () => {
    const flows = { pause: vi.fn(async () => undefined), resume: vi.fn(async () => undefined), cancel: vi.fn(async () => undefined) };
    const { rerender } = render(<DownloadControls progress={snapshot('downloading')} paused={false} {...flows} />);
    await userEvent.click(screen.getByRole('button', { name: 'Pause' }));
    rerender(<DownloadControls progress={null} paused {...flows} />);
    await userEvent.click(screen.getByRole('button', { name: 'Resume' }));
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect([flows.pause.mock.calls.length, flows.resume.mock.calls.length, flows.cancel.mock.calls.length]).toEqual([1, 1, 1]);
  });
});
