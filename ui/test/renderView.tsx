import { render } from '@testing-library/react';
import { onTestFinished } from 'vitest';
import type { ViewId } from '../src/model/navigation';
import type { Lobby } from '../src/model/records';
import { OpenView } from '../src/shell/AppShell';
import { runShell } from '../src/shell/session';
import { socialViewOpened } from '../src/shell/socialFlows';
import { profileFixture } from './fakeService';
import { spiedShell } from './testShell';

// One view drawn by a shell whose service is the real client (tests answer it with fakeService): the screen gets
// its data and intents exactly as in the launcher. Opened, the view asks for what it shows; with `running` the
// whole shell runs too, its polls on the test's timers.
export function renderView(
  view: ViewId,
  {
    userId = 'u-me',
    displayName = 'Ann',
    lobbies,
    running = false,
  }: { userId?: string; displayName?: string; lobbies?: Lobby[]; running?: boolean } = {},
) {
  const { shell, actions } = spiedShell();
  const { signedIn, lobbiesLoaded, openView } = shell.store.getState().actions;
  signedIn({ id: userId, displayName }, profileFixture({ id: userId, displayName }));
  if (lobbies) lobbiesLoaded(lobbies);
  openView(view);
  if (running) onTestFinished(runShell(shell));
  else socialViewOpened(shell);
  const rendered = render(<OpenView shell={shell} />);
  return { shell, actions, showStatus: actions.showStatus, ...rendered };
}
