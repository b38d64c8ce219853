// The page-bridge script in a bare context: the WebView2 channel numbers each call and settles it by
// the reply posted back under that number; sub-frames never get the host object or the key.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import test from "node:test";
import vm from "node:vm";

const source = readFileSync(
  new URL("../../src/host/page_bridge.js", import.meta.url),
  "utf8",
)
  .replaceAll("@KORVA_PLATFORM@", "windows")
  .replaceAll("@KORVA_VERSION@", "0.0.0")
  .replace("{{bridge_key}}", "k".repeat(32));

// A window whose only channel is WebView2's: posts are recorded, replies are dispatched by hand.
function webview2Window({ top = true } = {}) {
  const posted = [];
  const listeners = [];
  const window = {
    addEventListener() {},
    removeEventListener() {},
    chrome: {
      webview: {
        postMessage: (message) => posted.push(message),
        addEventListener: (type, listener) =>
          type === "message" && listeners.push(listener),
      },
    },
  };
  window.top = top ? window : {};
  vm.runInNewContext(source, {
    window,
    JSON,
    Promise,
    Map,
    Object,
    String,
    TypeError,
  });
  const reply = (data) => listeners.forEach((listener) => listener({ data }));
  return { window, posted, reply };
}

test("each call is numbered and settled by the reply under its number", async () => {
  const { window, posted, reply } = webview2Window();
  const host = window.__KORVA_HOST__;
  assert.equal(host.platform, "windows");
  const first = host.invoke("launcher_log_path", {});
  const second = host.invoke("launch_korva", { args: {} });
  await Promise.resolve();
  await Promise.resolve();
  assert.equal(posted.length, 2);
  const envelopes = posted.map((text) => JSON.parse(text));
  assert.deepEqual(
    envelopes.map(({ id }) => id),
    [1, 2],
  );
  assert.deepEqual(JSON.parse(envelopes[0].message), {
    name: "launcher_log_path",
    args: {},
    key: "k".repeat(32),
  });

  reply({ id: 99, reply: '{"ok":true,"value":"nobody asked"}' });
  reply({
    id: 2,
    reply: '{"ok":false,"error":{"code":"invalid_args","text":"missing args"}}',
  });
  reply({
    id: 1,
    reply: '{"ok":true,"value":"C:\\\\logs\\\\korva-launcher.log"}',
  });
  assert.equal(await first, "C:\\logs\\korva-launcher.log");
  await assert.rejects(second, (failure) => {
    assert.equal(failure.code, "invalid_args");
    assert.equal(failure.text, "missing args");
    assert.ok(Object.isFrozen(failure));
    return true;
  });
  // A settled number is forgotten: the same reply again changes nothing.
  reply({ id: 1, reply: '{"ok":true,"value":"again"}' });
});

test("a sub-frame gets no host object and so never the key", () => {
  const { window, posted } = webview2Window({ top: false });
  assert.equal(window.__KORVA_HOST__, undefined);
  assert.equal(posted.length, 0);
});
