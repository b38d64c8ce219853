// Injected into the window's top document before its own scripts: the desktop-host marker and the
// one way the page reaches native code. Replies come back as {"ok", "value" | "error": {code, text}} text;
// a failure rejects with a frozen {code, text}: callers branch on the code and show the text.
(() => {
  'use strict';
  // WebView2 runs this script in every frame; only the top one may hold the key.
  if (window !== window.top || Object.prototype.hasOwnProperty.call(window, '__KORVA_HOST__')) return;
  const parse = JSON.parse;
  const stringify = JSON.stringify;

  // WebKitGTK answers a posted message with a promise of the reply. WebView2 posts carry no reply, so
  // each call is numbered and the native side posts the reply text back under that number.
  const makePost = () => {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const webkit = handlers && handlers.korva;
    if (webkit) return webkit.postMessage.bind(webkit);
    const webview = window.chrome && window.chrome.webview;
    if (!webview) return null;
    const send = webview.postMessage.bind(webview);
    const pending = new Map();
    let next = 1;
    webview.addEventListener('message', (event) => {
      const data = event.data;
      if (!data || typeof data.id !== 'number' || typeof data.reply !== 'string') return;
      const settle = pending.get(data.id);
      if (!settle) return;
      pending.delete(data.id);
      settle(data.reply);
    });
    return (message) =>
      new Promise((resolve) => {
        const id = next++;
        pending.set(id, resolve);
        send(stringify({ id, message }));
      });
  };
  const post = makePost();
  if (!post) return;
  // Filled in per window by the native side. Sub-frames can post to the handler too, but only this
  // script, in the top frame alone, knows the key; the native side refuses messages without it.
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
