// Injected into the window's top document before its own scripts: the desktop-host marker and the
// one way the page reaches native code. Replies come back as {"ok", "value" | "error": {code, text}} text;
// a failure rejects with a frozen {code, text}: callers branch on the code and show the text.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.korva;
  if (!channel || Object.prototype.hasOwnProperty.call(window, '__KORVA_HOST__')) return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  // Filled in per window by the native side. Sub-frames can post to the handler too, but only this
  // script, injected into the top frame alone, knows the key; the native side refuses messages without it.
  const key = '{{bridge_key}}';

  const failure = (code, text) => Object.freeze({ code: String(code), text: String(text) });

  const invoke = (name, args) => {
    if (typeof name !== 'string') return Promise.reject(failure('invalid_args', 'command name must be a string'));
    let message;
    try {
      message = stringify({ name, args: args === undefined ? {} : args, key });
    } catch (error) {
      return Promise.reject(failure('invalid_args', 'command arguments must be JSON: ' + String(error)));
    }
    return Promise.resolve()
      .then(() => post(message))
      .then(
        (text) => {
          const reply = parse(text);
          if (reply.ok) return reply.value;
          const error = reply.error || {};
          throw failure(error.code || 'failed', error.text);
        },
        (error) => {
          throw failure('failed', error && error.message ? error.message : error);
        },
      );
  };

  // Announcements from the native side (install progress) arrive as one window event; on() picks one name.
  const addListener = window.addEventListener.bind(window);
  const removeListener = window.removeEventListener.bind(window);
  const on = (name, listener) => {
    if (typeof name !== 'string' || typeof listener !== 'function') throw new TypeError('on(name, listener)');
    const heard = (event) => {
      const detail = event.detail;
      if (detail && detail.name === name) listener(detail.value);
    };
    addListener('korva:host-event', heard);
    return () => removeListener('korva:host-event', heard);
  };

  Object.defineProperty(window, '__KORVA_HOST__', {
    value: Object.freeze({ kind: 'desktop', platform: '@KORVA_PLATFORM@', version: '@KORVA_VERSION@', invoke, on }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
