import { describe, expect, it } from 'vitest';
import { stoppedDownload } from './downloads';
import { NativeError, asError, failureCode } from './failure';

const frozen = (code: string, text: string) => Object.freeze({ code, text });

describe('native failures', () => {
  it.each([
    ['a paused install', frozen('paused', 'Download paused'), { code: 'paused', text: 'Download paused' }],
    ['a canceled install', frozen('canceled', 'Download canceled'), { code: 'canceled', text: 'Download canceled' }],
    [
      'a pause rethrown as an Error',
      new NativeError({ code: 'paused', text: 'Download paused' }),
      { code: 'paused', text: 'Download paused' },
    ],
    // The code decides, never the text.
    ['another failure worded like a pause', frozen('failed', 'Download paused'), null],
    ['plain text', 'Download paused', null],
    ['a checksum mismatch', frozen('checksum_mismatch', 'Chunk 1 failed checksum verification.'), null],
  ])('%s is a stop of the download: %j', (_case, failure, stop) => {
    expect(stoppedDownload(failure)).toEqual(stop);
  });

  it('an Error made from a failure keeps its code and shows its text', () => {
    const error = asError(frozen('no_space', 'Not enough disk space for Korva 1.2.0: 1.4 GB needed, 312 MB free'));
    expect(error).toBeInstanceOf(NativeError);
    expect(error.message).toBe('Not enough disk space for Korva 1.2.0: 1.4 GB needed, 312 MB free');
    expect(failureCode(error)).toBe('no_space');
    expect(failureCode(asError('disk on fire'))).toBeNull();
    expect(asError('disk on fire').message).toBe('disk on fire');
  });
});
