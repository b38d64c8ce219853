import type { NativeErrorCode, NativeFailure } from './commands';

// The host rejects with a frozen {code, text}; a plain string is a double's or an older host's text.
export function isNativeFailure(value: unknown): value is NativeFailure {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as NativeFailure).code === 'string' &&
    typeof (value as NativeFailure).text === 'string'
  );
}

// An Error that keeps the native code, for flows that show an Error's message.
export class NativeError extends Error {
  readonly code: NativeErrorCode;
  constructor(failure: NativeFailure) {
    super(failure.text);
    this.name = 'NativeError';
    this.code = failure.code;
  }
}

// The code of a native failure (as rejected, or wrapped in a NativeError); null for anything else.
export function failureCode(failure: unknown): NativeErrorCode | null {
  if (failure instanceof NativeError || isNativeFailure(failure)) return failure.code;
  return null;
}

// Inside the window a rejection is the host's own failure: an Error with its text, keeping its code.
export function asError(failure: unknown): Error {
  if (failure instanceof Error) return failure;
  if (isNativeFailure(failure)) return new NativeError(failure);
  return new Error(String(failure));
}
