import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, profileFixture } from '../../../test/fakeService';
import { StorageKeys } from '../../api/storage';
import { forgetToken, getToken } from '../../api/tokenStore';
import { spiedShell } from '../../../test/testShell';
import { completeSignIn, signInActions } from '../../shell/signIn';
import { SteamDeadlineMs, SteamPollIntervalMs } from '../../model/auth';
import { SignInScreen } from './SignInScreen';

const user = { id: 'u-1', displayName: 'Ann' };
const later = () => new Date(Date.now() + 10 * 60_000).toISOString();

// The screen over a shell with the real sign-in flow; the intents it leads to are recorded in order.
function setup() {
  const order: string[] = [];
  const { shell, actions: setters } = spiedShell();
  setters.showStatus.mockImplementation((v: string) => void order.push(`status:${v}`));
  setters.signedIn.mockImplementation(() => void order.push('signedIn:true'));
  setters.lobbiesLoaded.mockImplementation(() => void order.push('lobbies'));
  render(
    <SignInScreen
      status="Log in to create a game"
      showStatus={setters.showStatus}
      completeSignIn={(signedIn) => completeSignIn(shell, signedIn)}
      signIn={signInActions(shell)}
    />,
  );
  return { setters, order };
}

beforeEach(() => forgetToken());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('e-mail sign-in', () => {
  it('registers, fills the dev code, verifies and completes sign-in in order', async () => {
    const service = fakeService({
      'POST /auth/email/register': { body: { verificationId: 'v1', expiresAt: later(), devCode: '424242' } },
      'POST /auth/email/confirm': { body: { token: 'tok-1', user } },
      'GET /me/profile': { body: profileFixture() },
      'GET /lobbies': { body: [] },
    });
    const { order, setters } = setup();
    const u = userEvent.setup();

    await u.click(screen.getByRole('tab', { name: 'Create' }));
    expect(screen.getByRole('heading', { name: 'Create account' })).toBeInTheDocument();
    await u.type(screen.getByLabelText('Email'), 'ann@example.com');
    await u.type(screen.getByLabelText('Display name'), 'Ann');
    await u.type(screen.getByLabelText('Password'), 'password1');
    await u.type(screen.getByLabelText('Confirm password'), 'password1{Enter}');

    await waitFor(() => expect(screen.getByLabelText('Verification code')).toHaveValue('424242'));
    expect(screen.getByLabelText('Email')).toBeDisabled();
    expect(screen.queryByLabelText('Password')).not.toBeInTheDocument();
    expect(screen.queryByRole('tab', { name: 'Create' })).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Start over' })).toBeInTheDocument();
    expect(order).toContain('status:Verification email sent');

    await u.click(screen.getByRole('button', { name: 'Verify Email' }));
    await waitFor(() => expect(order).toContain('lobbies'));
    expect(service.calls.find((c) => c.path === '/auth/email/confirm')?.body).toEqual({ verificationId: 'v1', code: '424242' });
    expect(order.slice(-2)).toEqual(['signedIn:true', 'lobbies']);
    expect(setters.signedIn).toHaveBeenCalledWith(user, profileFixture());
    expect(service.paths().slice(-2)).toEqual(['GET /me/profile', 'GET /lobbies']);
    expect(getToken()).toBe('tok-1');
  });

  it('refuses differing passwords without any request', async () => {
    const service = fakeService();
    setup();
    const u = userEvent.setup();
    await u.click(screen.getByRole('tab', { name: 'Create' }));
    await u.type(screen.getByLabelText('Password'), 'password1');
    await u.type(screen.getByLabelText('Confirm password'), 'password2{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Passwords do not match.');
    expect(service.calls).toHaveLength(0);
  });

  it.each([
    ['an expired code', 'Verification EXPIRED', 'That verification request expired or was replaced. Send a fresh code and try again.'],
    [
      'an unknown verification',
      'Unknown email verification',
      'That verification request expired or was replaced. Send a fresh code and try again.',
    ],
    ['any other failure', 'Invalid email or password', 'Invalid email or password'],
  ])('log-in failure naming %s', async (_name, message, shown) => {
    fakeService({ 'POST /auth/email/login': { status: 400, statusText: 'Bad Request', body: { error: message } } });
    localStorage.setItem(StorageKeys.email, 'ann@example.com');
    setup();
    const u = userEvent.setup();
    await u.type(screen.getByLabelText('Password'), 'password1{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    expect(screen.getByRole('button', { name: 'Log In' })).toBeEnabled();
  });

  it('resets the code step when confirmation reports the verification expired', async () => {
    fakeService({ 'POST /auth/email/confirm': { status: 410, statusText: 'Gone', body: { error: 'Verification code expired' } } });
    localStorage.setItem(
      StorageKeys.emailVerification,
      JSON.stringify({ verificationId: 'v1', email: 'a@b.c', displayName: 'Ann', expiresAt: later() }),
    );
    setup();
    const u = userEvent.setup();
    await u.type(screen.getByLabelText('Verification code'), '000000{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('That verification request expired or was replaced.');
    expect(screen.queryByLabelText('Verification code')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Create Account' })).toBeInTheDocument();
    expect(localStorage.getItem(StorageKeys.emailVerification)).toBeNull();
  });

  it('opens on the code step for a valid pending verification', () => {
    localStorage.setItem(
      StorageKeys.emailVerification,
      JSON.stringify({ verificationId: 'v1', email: 'pending@b.c', displayName: 'Ann', expiresAt: later() }),
    );
    localStorage.setItem(StorageKeys.email, 'remembered@b.c');
    setup();
    expect(screen.getByRole('heading', { name: 'Create account' })).toBeInTheDocument();
    expect(screen.getByLabelText('Email')).toHaveValue('pending@b.c');
    expect(screen.getByLabelText('Email')).toBeDisabled();
    expect(screen.getByLabelText('Verification code')).toHaveFocus();
    expect(screen.getByRole('button', { name: 'Start over' })).toBeInTheDocument();
  });

  it('drops an expired pending verification and opens in log-in mode with the remembered e-mail', () => {
    localStorage.setItem(
      StorageKeys.emailVerification,
      JSON.stringify({ verificationId: 'v1', email: 'old@b.c', expiresAt: '2020-01-01T00:00:00Z' }),
    );
    localStorage.setItem(StorageKeys.email, 'remembered@b.c');
    setup();
    expect(localStorage.getItem(StorageKeys.emailVerification)).toBeNull();
    expect(screen.getByRole('heading', { name: 'Log in' })).toBeInTheDocument();
    expect(screen.getByLabelText('Email')).toHaveValue('remembered@b.c');
    expect(screen.getByLabelText('Email')).toHaveFocus();
    expect(screen.getByLabelText('Password')).toHaveAttribute('autocomplete', 'current-password');
  });

  it('Start over hands the focus to the e-mail field', async () => {
    localStorage.setItem(
      StorageKeys.emailVerification,
      JSON.stringify({ verificationId: 'v1', email: 'pending@b.c', displayName: 'Ann', expiresAt: later() }),
    );
    setup();
    await userEvent.setup().click(screen.getByRole('button', { name: 'Start over' }));
    expect(screen.getByLabelText('Email')).toHaveFocus();
    expect(screen.getByLabelText('Email')).toBeEnabled();
  });

  it('the tab rows follow the arrow keys with one tab stop each', async () => {
    setup();
    const u = userEvent.setup();
    const login = screen.getByRole('tab', { name: 'Log in' });
    expect(screen.getByRole('tab', { name: 'Create' })).toHaveAttribute('tabindex', '-1');
    login.focus();
    await u.keyboard('{ArrowRight}');
    expect(screen.getByRole('tab', { name: 'Create' })).toHaveFocus();
    expect(screen.getByRole('heading', { name: 'Create account' })).toBeInTheDocument();
    await u.keyboard('{Home}');
    expect(screen.getByRole('tab', { name: 'Log in' })).toHaveAttribute('aria-selected', 'true');
    screen.getByRole('tab', { name: /Email/ }).focus();
    await u.keyboard('{ArrowLeft}');
    expect(screen.getByRole('tab', { name: /Steam/ })).toHaveFocus();
    expect(screen.getByRole('button', { name: 'Sign in with Steam' })).toBeInTheDocument();
  });

  it('shows the shell status line above the form', () => {
    setup();
    expect(screen.getByRole('status')).toHaveTextContent('Log in to create a game');
  });

  it('switching modes empties both passwords and keeps e-mail and display name', async () => {
    setup();
    const u = userEvent.setup();
    await u.click(screen.getByRole('tab', { name: 'Create' }));
    await u.type(screen.getByLabelText('Email'), 'a@b.c');
    await u.type(screen.getByLabelText('Display name'), 'Ann');
    await u.type(screen.getByLabelText('Password'), 'secret123');
    await u.type(screen.getByLabelText('Confirm password'), 'secret123');
    expect(screen.getByLabelText('Password')).toHaveAttribute('autocomplete', 'new-password');
    await u.click(screen.getByRole('tab', { name: 'Log in' }));
    await u.click(screen.getByRole('tab', { name: 'Create' }));
    expect(screen.getByLabelText('Email')).toHaveValue('a@b.c');
    expect(screen.getByLabelText('Display name')).toHaveValue('Ann');
    expect(screen.getByLabelText('Password')).toHaveValue('');
    expect(screen.getByLabelText('Confirm password')).toHaveValue('');
  });

  it('stays on the screen with the error when the profile load after sign-in fails, keeping the token', async () => {
    fakeService({
      'POST /auth/email/login': { body: { token: 'tok-2', user } },
      'GET /me/profile': { status: 503, statusText: 'Service Unavailable', body: { error: 'Profile store offline' } },
    });
    const { setters } = setup();
    const u = userEvent.setup();
    await u.type(screen.getByLabelText('Password'), 'password1{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Profile store offline');
    expect(setters.signedIn).not.toHaveBeenCalled();
    expect(localStorage.getItem(StorageKeys.session)).toBe('tok-2');
  });
});

describe('Steam sign-in', () => {
  async function startSteam(routes: Parameters<typeof fakeService>[0]) {
    vi.useFakeTimers();
    const service = fakeService({
      'POST /auth/steam/start': { body: { attemptId: 'at-1', authUrl: 'https://steam.example/login?a=1' } },
      ...routes,
    });
    const open = vi.fn();
    vi.stubGlobal('open', open);
    const harness = setup();
    fireEvent.click(screen.getByRole('tab', { name: /Steam/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with Steam' }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    return { ...harness, service, open };
  }

  const polls = (service: ReturnType<typeof fakeService>) => service.paths().filter((p) => p.startsWith('GET /auth/steam/poll/')).length;

  it('opens the page without opener, polls every 2 s and completes sign-in', async () => {
    let answer: unknown = { status: 'pending' };
    const { service, open, order } = await startSteam({
      'GET /auth/steam/poll/at-1': () => ({ body: answer }),
      'GET /me/profile': { body: profileFixture() },
      'GET /lobbies': { body: [] },
    });
    expect(open).toHaveBeenCalledWith('https://steam.example/login?a=1', '_blank', 'noopener,noreferrer');
    expect(order).toContain('status:Complete Steam sign-in in your browser');
    expect(screen.getByText('Waiting for Steam verification')).toBeInTheDocument();
    expect(polls(service)).toBe(0);

    await act(async () => {
      await vi.advanceTimersByTimeAsync(SteamPollIntervalMs * 3);
    });
    expect(polls(service)).toBe(3);
    expect(screen.getByRole('button', { name: 'Sign in with Steam' })).toBeDisabled();

    answer = { status: 'complete', token: 'tok-s', user };
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SteamPollIntervalMs * 3);
    });
    expect(polls(service)).toBe(4);
    expect(order).toContain('signedIn:true');
    expect(getToken()).toBe('tok-s');
  });

  it('gives up after the deadline with "Steam sign-in expired."', async () => {
    const { service } = await startSteam({ 'GET /auth/steam/poll/at-1': { body: { status: 'pending' } } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SteamDeadlineMs + SteamPollIntervalMs);
    });
    expect(screen.getByRole('alert')).toHaveTextContent('Steam sign-in expired.');
    const count = polls(service);
    expect(count).toBe(SteamDeadlineMs / SteamPollIntervalMs);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SteamPollIntervalMs * 5);
    });
    expect(polls(service)).toBe(count);
    expect(screen.getByRole('button', { name: 'Sign in with Steam' })).toBeEnabled();
  });

  it('stops at the first failing poll and shows its message', async () => {
    const { service } = await startSteam({
      'GET /auth/steam/poll/at-1': { status: 404, statusText: 'Not Found', body: { error: 'Unknown Steam attempt' } },
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SteamPollIntervalMs * 4);
    });
    expect(screen.getByRole('alert')).toHaveTextContent('Unknown Steam attempt');
    expect(polls(service)).toBe(1);
  });

  it('refuses a sign-in page address that is not a web page', async () => {
    const { open, service } = await startSteam({
      'POST /auth/steam/start': { body: { attemptId: 'at-1', authUrl: 'javascript:alert(1)' } },
    });
    expect(open).not.toHaveBeenCalled();
    expect(screen.getByRole('alert')).toHaveTextContent('not a web address');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SteamPollIntervalMs * 2);
    });
    expect(polls(service)).toBe(0);
  });
});
