import { KeyRound, Mail } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import type { FormEvent } from 'react';
import loadingArt from '../../assets/korva-loading-forest-basin.png';
import { isWebAddress } from '../../components/ExternalLink';
import { TabList } from '../../components/TabList';
import { useLatest } from '../../components/hooks';
import type { SignInActions } from '../../model/auth';
import { failureText } from '../../model/failure';
import type { AuthUser } from '@korva/contracts';
import './SignIn.css';

const VerificationPattern = /unknown email verification|expired/i;
const VerificationResetText = 'That verification request expired or was replaced. Send a fresh code and try again.';

type Method = 'email' | 'steam';
type Mode = 'login' | 'signup';

const MethodTabs = [
  {
    value: 'email',
    label: (
      <>
        <Mail size={16} aria-hidden="true" /> Email
      </>
    ),
  },
  {
    value: 'steam',
    label: (
      <>
        <KeyRound size={16} aria-hidden="true" /> Steam
      </>
    ),
  },
] as const satisfies readonly { value: Method; label: unknown }[];

const ModeTabs = [
  { value: 'login', label: 'Log in' },
  { value: 'signup', label: 'Create' },
] as const satisfies readonly { value: Mode; label: unknown }[];

export interface SignInScreenProps {
  // The shell's status line; signing out, an expired session and Steam all report here.
  status: string;
  showStatus: (text: string) => void;
  // Hands the signed-in account to the shell, which loads its profile and opens the launcher.
  completeSignIn: (user: AuthUser) => Promise<void>;
  signIn: SignInActions;
}

export function SignInScreen({ status, signIn, ...props }: SignInScreenProps) {
  // Re-read after every redraw so an expired record leaves storage as soon as the screen notices.
  useEffect(() => {
    signIn.pendingVerification();
  });
  const [initial] = useState(() => signIn.pendingVerification());

  const [method, setMethod] = useState<Method>('email');
  const [mode, setMode] = useState<Mode>(initial ? 'signup' : 'login');
  const [email, setEmail] = useState(() => initial?.email ?? signIn.rememberedEmail());
  const [displayName, setDisplayName] = useState(initial?.displayName ?? '');
  const [verificationId, setVerificationId] = useState(initial?.verificationId ?? '');
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [confirmPassword, setConfirmPassword] = useState('');
  const [steamAttemptId, setSteamAttemptId] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const emailField = useRef<HTMLInputElement>(null);
  const refocusEmail = useRef(false);
  const methodPanel = useId();
  // The shell watches a Steam attempt; leaving the screen stops the watch.
  const stopSteam = useRef<(() => void) | undefined>(undefined);
  const propsRef = useLatest(props);
  useEffect(() => () => stopSteam.current?.(), []);

  const askingCode = verificationId !== '';

  function startOver() {
    signIn.forgetPendingVerification();
    setVerificationId('');
    setCode('');
    setError('');
  }

  // The button pressed goes away with the code step; the player continues at the e-mail field.
  function startOverFromButton() {
    startOver();
    refocusEmail.current = true;
  }

  useEffect(() => {
    if (!refocusEmail.current || verificationId !== '') return;
    refocusEmail.current = false;
    emailField.current?.focus();
  });

  function switchMode(next: Mode) {
    startOver();
    setMode(next);
    setPassword('');
    setConfirmPassword('');
  }

  function showFailure(failure: unknown, fallback: string) {
    const message = failureText(failure, fallback);
    if (VerificationPattern.test(message)) {
      startOver();
      setError(VerificationResetText);
    } else {
      setError(message);
    }
  }

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy) return;
    setError('');
    setBusy(true);
    try {
      if (askingCode) {
        const answer = await signIn.confirmEmail(verificationId, code);
        await propsRef.current.completeSignIn(answer.user);
      } else if (mode === 'login') {
        const answer = await signIn.loginWithEmail(email, password);
        await propsRef.current.completeSignIn(answer.user);
      } else {
        if (password !== confirmPassword) throw new Error('Passwords do not match.');
        const answer = await signIn.register(email, displayName, password);
        setVerificationId(answer.verificationId);
        if (answer.devCode) setCode(answer.devCode);
        propsRef.current.showStatus('Verification email sent');
      }
    } catch (failure) {
      showFailure(failure, 'Could not log in.');
    } finally {
      setBusy(false);
    }
  }

  async function signInWithSteam() {
    setError('');
    setBusy(true);
    let attemptId: string;
    try {
      const attempt = await signIn.startSteam();
      if (!isWebAddress(attempt.authUrl)) throw new Error('Steam sign-in page address is not a web address.');
      attemptId = attempt.attemptId;
      setSteamAttemptId(attemptId);
      window.open(attempt.authUrl, '_blank', 'noopener,noreferrer');
    } catch (failure) {
      setBusy(false);
      setError(failureText(failure, 'Could not start Steam sign-in.'));
      return;
    }
    propsRef.current.showStatus('Complete Steam sign-in in your browser');

    stopSteam.current = signIn.watchSteam(attemptId, (outcome) => {
      stopSteam.current = undefined;
      setBusy(false);
      if (outcome.kind === 'expired') setError('Steam sign-in expired.');
      else if (outcome.kind === 'failed') setError(failureText(outcome.failure, 'Could not complete Steam sign-in.'));
      else void finishSteam(outcome.user);
    });
  }

  async function finishSteam(account: AuthUser | undefined) {
    try {
      if (!account) throw new Error('Steam sign-in finished without an account.');
      await propsRef.current.completeSignIn(account);
    } catch (failure) {
      setError(failureText(failure, 'Could not complete Steam sign-in.'));
    }
  }

  const heading = mode === 'signup' ? 'Create account' : 'Log in';
  const submitLabel = askingCode ? 'Verify Email' : mode === 'signup' ? 'Create Account' : 'Log In';

  return (
    <div className="signin">
      <section className="signin-art" style={{ backgroundImage: `url(${loadingArt})` }}>
        <div className="signin-art-text">
          <span className="caption">Forest Basin</span>
          <h2>Choose your army before the line breaks.</h2>
        </div>
      </section>

      <section className="signin-form panel">
        <p className="signin-status" role="status">
          {status}
        </p>
        <span className="caption">Korva account</span>
        <h2>{heading}</h2>

        <TabList label="Sign-in method" options={MethodTabs} value={method} onChange={setMethod} controls={methodPanel} />

        {method === 'email' ? (
          <form className="form" id={methodPanel} role="tabpanel" onSubmit={submit}>
            {!askingCode && <TabList label="Account mode" className="tabs small" options={ModeTabs} value={mode} onChange={switchMode} />}

            <label className="field">
              <span>Email</span>
              <input
                ref={emailField}
                type="email"
                name="email"
                autoComplete="email"
                autoFocus
                value={email}
                disabled={askingCode}
                onChange={(event) => setEmail(event.target.value)}
              />
            </label>

            {askingCode ? (
              <label className="field">
                <span>Verification code</span>
                <input
                  name="code"
                  inputMode="numeric"
                  autoComplete="one-time-code"
                  autoFocus
                  value={code}
                  onChange={(event) => setCode(event.target.value)}
                />
              </label>
            ) : (
              <>
                {mode === 'signup' && (
                  <label className="field">
                    <span>Display name</span>
                    <input
                      name="displayName"
                      autoComplete="nickname"
                      minLength={2}
                      value={displayName}
                      onChange={(event) => setDisplayName(event.target.value)}
                    />
                  </label>
                )}
                <div className={mode === 'signup' ? 'field-pair' : 'form'}>
                  <label className="field">
                    <span>Password</span>
                    <input
                      type="password"
                      name="password"
                      minLength={8}
                      autoComplete={mode === 'login' ? 'current-password' : 'new-password'}
                      value={password}
                      onChange={(event) => setPassword(event.target.value)}
                    />
                  </label>
                  {mode === 'signup' && (
                    <label className="field">
                      <span>Confirm password</span>
                      <input
                        type="password"
                        name="confirmPassword"
                        minLength={8}
                        autoComplete="new-password"
                        value={confirmPassword}
                        onChange={(event) => setConfirmPassword(event.target.value)}
                      />
                    </label>
                  )}
                </div>
              </>
            )}

            {error && (
              <p className="error-line" role="alert">
                {error}
              </p>
            )}
            <button type="submit" className="primary wide" disabled={busy}>
              {submitLabel}
            </button>
          </form>
        ) : (
          <div className="form" id={methodPanel} role="tabpanel">
            <div className="info-panel">{steamAttemptId ? 'Waiting for Steam verification' : 'Verify your Korva account with Steam'}</div>
            {error && (
              <p className="error-line" role="alert">
                {error}
              </p>
            )}
            <button type="button" className="primary wide" disabled={busy} onClick={() => void signInWithSteam()}>
              Sign in with Steam
            </button>
          </div>
        )}

        {askingCode && (
          <button type="button" className="secondary wide" onClick={startOverFromButton}>
            Start over
          </button>
        )}
      </section>
    </div>
  );
}
