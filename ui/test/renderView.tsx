import { render } from '@testing-library/react';
import { onTestFinished } from 'vitest';
import type { ViewId } from '../src/model/navigation';
import type { Lobby } from '../src/model/records';
import { OpenView } from '../src/shell/AppShell';
import { runShell } from '../src/shell/session';
import type { Shell } from '../src/shell/types';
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
    setUp,
  }: {
    userId?: string;
    displayName?: string;
    lobbies?: Lobby[];
    running?: boolean;
    // Puts the shell's state as the test needs it before anything is drawn, without the spied intents.
    setUp?: (store: Shell['store']) => void;
  } = {},
) {
  const { shell, actions } = spiedShell();
  const { signedIn, lobbiesLoaded, openView } = shell.store.getState().actions;
  signedIn({ id: userId, displayName }, profileFixture({ id: userId, displayName }));
  if (lobbies) lobbiesLoaded(lobbies);
  openView(view);
  setUp?.(shell.store);
  if (running) onTestFinished(runShell(shell));
  else socialViewOpened(shell);
  const rendered = render(<OpenView shell={shell} />);
  return { shell, actions, showStatus: actions.showStatus, ...rendered };
}
