// Drives the real launcher window through WebKitWebDriver, with the end-to-end journeys' client.
// Usage: node window_test.mjs --launcher build/korva-launcher --driver WebKitWebDriver --zip zip --out DIR
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { once } from 'node:events';
import { delimiter, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import { parseArgs } from 'node:util';

// Told apart from a failure by ctest (SKIP_RETURN_CODE).
const Skipped = 77;

let LauncherWindow;
let By;
try {
  ({ By, LauncherWindow } = await import('../../e2e/support/webdriver.mjs'));
} catch (error) {
  // Only a missing package is a skip; anything else that fails to load is a failure.
  if (error.code !== 'ERR_MODULE_NOT_FOUND' || !error.message.includes("package 'selenium-webdriver'")) throw error;
  console.log(`skipped: ${error.message} (npm ci installs the WebDriver client)`);
  process.exit(Skipped);
}

const { values: options } = parseArgs({
  options: {
    launcher: { type: 'string' },
    driver: { type: 'string' },
    xprobe: { type: 'string' },
    zip: { type: 'string', default: 'zip' },
    out: { type: 'string' },
  },
});
for (const name of ['launcher', 'driver', 'xprobe', 'out']) {
  if (!options[name]) throw new Error(`--${name} is required`);
}

// A loopback server for one game zip, sent in small pieces so an install shows its progress.
async function slowGameServer() {
  const dir = join(options.out, `game-${randomBytes(4).toString('hex')}`);
  mkdirSync(join(dir, 'Data'), { recursive: true });
  writeFileSync(join(dir, 'Korva.exe'), '#!/bin/sh\n');
  writeFileSync(join(dir, 'Data', 'pack.bin'), randomBytes(256 * 1024));
  execFileSync(options.zip, ['-0', '-q', '-D', '-r', 'game.zip', 'Korva.exe', 'Data'], { cwd: dir });
  const body = readFileSync(join(dir, 'game.zip'));
  const server = createServer(async (_request, response) => {
    response.writeHead(200, { 'content-length': body.length });
    for (let offset = 0; offset < body.length && !response.destroyed; offset += 16 * 1024) {
      if (!response.write(body.subarray(offset, offset + 16 * 1024))) await once(response, 'drain');
      await sleep(50);
    }
    response.end();
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    body,
    manifest: (gameVersion) => ({
      gameVersion,
      artifacts: [
        {
          platform: 'windows',
          kind: 'game',
          archiveFormat: 'zip',
          url: `http://127.0.0.1:${server.address().port}/game.zip`,
          sha256: createHash('sha256').update(body).digest('hex'),
        },
      ],
    }),
    close() {
      server.closeAllConnections();
      server.close();
    },
  };
}

// Calls one native command from the page and answers how it settled, with the type of a refusal.
function invoke(name, args) {
  const done = arguments[arguments.length - 1];
  window.__KORVA_HOST__.invoke(name, args).then(
    (value) => done({ ok: true, value }),
    (error) => done({ ok: false, type: typeof error, error }),
  );
}

describe('the launcher window', { timeout: 170_000 }, () => {
  const openedFile = join(options.out, 'opened.txt');
  const logPath = join(options.out, 'data', 'com.korva.launcher', 'logs', 'korva-launcher.log');
  const attentionLog = join(options.out, 'attention.jsonl');
  let win;

  before(async () => {
    rmSync(options.out, { recursive: true, force: true });
    // A stand-in xdg-open records what the launcher hands to the system browser.
    const bin = join(options.out, 'bin');
    mkdirSync(bin, { recursive: true });
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf "%s\\n" "$*" >> "${openedFile}"\n`);
    chmodSync(join(bin, 'xdg-open'), 0o755);
    win = await LauncherWindow.open({
      driver: options.driver,
      launcher: options.launcher,
      env: {
        ...process.env,
        XDG_DATA_HOME: join(options.out, 'data'),
        PATH: bin + delimiter + (process.env.PATH ?? ''),
        KORVA_ATTENTION_LOG: attentionLog,
      },
      logFile: join(options.out, 'webdriver.log'),
      // The page is served by the launcher itself; wait until its script has run.
      ready: 'return document.readyState === "complete"',
    });
  });
  after(async () => {
    await win?.close();
  });

  it('is titled Korva, its page comes from korva://app, and it opens at 1280x800', async () => {
    assert.equal(await win.session.getTitle(), 'Korva');
    assert.ok((await win.session.getCurrentUrl()).startsWith('korva://app/'));
    const { width, height } = await win.rect();
    assert.deepEqual([width, height], [1280, 800], 'initial size');
    assert.deepEqual(await win.run('return [window.innerWidth, window.innerHeight]'), [1280, 800], 'initial inner size');
  });

  it('carries the frozen desktop-host marker', async () => {
    const marker = await win.run(() => {
      const host = window.__KORVA_HOST__;
      return host ? { kind: host.kind, invoke: typeof host.invoke, frozen: Object.isFrozen(host) } : null;
    });
    assert.deepEqual(marker, { kind: 'desktop', invoke: 'function', frozen: true });
  });

  it('answers a known command and rejects an unknown command or a missing key with its code and text', async () => {
    const cases = [
      ['launcher_log_path', { ok: true, value: logPath }],
      ['no_such_command', { ok: false, type: 'object', error: { code: 'unknown_command', text: 'command no_such_command not found' } }],
      ['launch_korva', { ok: false, type: 'object', error: { code: 'invalid_args', text: 'command launch_korva missing required key args' } }],
    ];
    for (const [name, expected] of cases) assert.deepEqual(await win.runAsync(invoke, name, {}), expected, name);
  });

  // A sandboxed srcdoc frame (origin "null") sees WebKit's message handler but not the bridge, and a
  // message naming the app's origin is still refused: the origin never comes from the message.
  it('refuses a sandboxed frame, even one naming the app origin, while the top frame still reaches the bridge', async () => {
    const probe = await win.runAsync(function () {
      const done = arguments[arguments.length - 1];
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.srcdoc = `<script>
        const report = (result) => parent.postMessage(result, '*');
        const handlers = window.webkit && window.webkit.messageHandlers;
        const channel = handlers && handlers.korva;
        const result = {origin: String(self.origin), bridge: typeof window.__KORVA_HOST__, channel: !!channel};
        if (!channel) report(result);
        else Promise.resolve()
          .then(() => channel.postMessage(JSON.stringify({name: 'launcher_log_path', args: {}, origin: 'korva://app'})))
          .then((text) => report(Object.assign(result, {reply: JSON.parse(text)})),
                (error) => report(Object.assign(result, {error: String(error)})));
      <\/script>`;
      window.addEventListener('message', function heard(event) {
        if (event.source !== frame.contentWindow) return;
        window.removeEventListener('message', heard);
        frame.remove();
        done(event.data);
      });
      document.body.appendChild(frame);
    });
    assert.equal(probe.origin, 'null', JSON.stringify(probe));
    assert.equal(probe.bridge, 'undefined', JSON.stringify(probe));
    if (probe.channel) assert.deepEqual(probe.reply, { ok: false, error: { code: 'refused', text: 'calls from other frames are not allowed' } }, JSON.stringify(probe));
    assert.deepEqual(await win.runAsync(invoke, 'launcher_log_path', {}), { ok: true, value: logPath }, 'the top frame');
  });

  // The seam records every alert the page asks for, with the answer: an active window shows nothing, one
  // behind another window is marked urgent until it is active again.
  it('answers attention requests by whether the window is in front, records each one, and refuses bad ones', async () => {
    const focused = () => win.run('return document.hasFocus()');
    const urgent = () => {
      const id = execFileSync('xwininfo', ['-root', '-children']).toString().match(/(0x[0-9a-f]+) "Korva"/)?.[1];
      assert.ok(id, 'the launcher window is on the screen');
      return execFileSync('xprop', ['-id', id, 'WM_HINTS']).toString().includes('urgency hint bit is set');
    };
    const waitFor = async (what, check) => {
      for (const deadline = Date.now() + 10_000; !(await check()); await sleep(50)) {
        if (Date.now() > deadline) assert.fail(`waited 10 s for ${what}`);
      }
    };
    const request = (alert) => win.runAsync(invoke, 'attention:request', alert);
    const inFront = { kind: 'message', title: 'Ada', body: 'gg' };
    const behind = { kind: 'match', title: 'Match found', body: 'Ranked Duel "3v3"\nAccept within 20 s' };

    await waitFor('the window to be in front', focused);
    assert.deepEqual(await request(inFront), { ok: true, value: { shown: false } });
    assert.equal(urgent(), false, 'an active window is not marked');
    assert.deepEqual(await request({ ...inFront, kind: 'game' }), {
      ok: false,
      type: 'object',
      error: { code: 'invalid_args', text: 'attention kind must be one of match, lobby, message, install' },
    });

    // Another window takes the focus, as a game or a browser in front of the launcher does.
    const cover = spawn(options.xprobe, ['cover', '2000'], { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      await once(cover.stdout, 'data');
      await waitFor('the window to lose the focus', async () => !(await focused()));
      assert.deepEqual(await request(behind), { ok: true, value: { shown: true } });
      assert.equal(urgent(), true, 'the window behind is marked urgent');
    } finally {
      if (cover.exitCode === null) await once(cover, 'exit');
    }
    await waitFor('the window to be in front again', focused);
    await waitFor('the urgency mark to be cleared', () => !urgent());

    const lines = readFileSync(attentionLog, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
    assert.deepEqual(lines, [
      { ...inFront, shown: false },
      { ...behind, shown: true },
    ]);
  });

  // An install announces its progress to the page while it runs, under a name of its own.
  it('reports an install to the page phase by phase, counting up to the archive size, finished once', async () => {
    const game = await slowGameServer();
    let heard;
    try {
      heard = await win.runAsync(function (manifest) {
        const done = arguments[arguments.length - 1];
        const seen = [];
        const stop = window.__KORVA_HOST__.on('install:progress', (value) => seen.push(value));
        window.__KORVA_HOST__.invoke('install_game_update', { manifest }).then(
          (value) => { stop(); done({ ok: true, value, seen }); },
          (error) => { stop(); done({ ok: false, error, seen }); },
        );
      }, game.manifest('0.2.0'));
    } finally {
      game.close();
    }
    const seen = heard.seen ?? [];
    assert.equal(heard.ok, true, `the install answers (${JSON.stringify(heard.error)})`);
    const phases = seen.map((snapshot) => snapshot.phase);
    assert.ok(phases[0] === 'downloading' && phases.includes('extracting') && phases.includes('swapping'), `phases: ${[...new Set(phases)]}`);
    const downloading = seen.filter((snapshot) => snapshot.phase === 'downloading');
    assert.ok(downloading.length >= 2, `downloading snapshots: ${downloading.map((s) => s.bytesDone)}`);
    assert.equal(downloading.at(-1).bytesDone, game.body.length);
    assert.equal(downloading.at(-1).bytesExpected, game.body.length);
    assert.ok(seen.length > 0 && seen.at(-1).finished === true && seen.slice(0, -1).every((s) => !s.finished), 'only the last snapshot is finished');
  });

  // With the real interface embedded, the sidebar's game build box shows the running install's bar.
  it("shows the running install's bar in the interface until the install ends", async (t) => {
    if (!(await win.run("return !!document.querySelector('.sidebar')"))) return t.skip('the interface is not embedded');
    const game = await slowGameServer();
    try {
      await win.run(
        "window.__korvaInstall = window.__KORVA_HOST__.invoke('install_game_update', {manifest: arguments[0]}).then(() => 'ok', (error) => error.text);",
        game.manifest('0.2.1'),
      );
      let barText = null;
      for (const deadline = Date.now() + 10_000; barText === null && Date.now() < deadline; ) {
        // Shot once the bar has visibly moved.
        barText = await win.run(() => {
          const bar = document.querySelector('[role=progressbar]');
          return bar && Number(bar.getAttribute('aria-valuenow')) >= 20 ? bar.getAttribute('aria-valuetext') : null;
        });
        if (barText === null) await sleep(50);
      }
      if (barText !== null) writeFileSync(join(options.out, 'window-installing.png'), await win.screenshot());
      assert.ok(barText?.includes('Korva 0.2.1'), `the bar moves while the install runs (${barText})`);
      assert.equal(await win.runAsync('window.__korvaInstall.then(arguments[arguments.length - 1]);'), 'ok', 'the second install answers');
      assert.ok(await win.run("return !document.querySelector('[role=progressbar]')"), 'the bar leaves once the install has ended');
    } finally {
      game.close();
    }
  });

  it('stays on korva://app when the page goes to another site', async () => {
    await win.run("window.location.href = 'http://127.0.0.1:9/elsewhere'");
    await sleep(500);
    assert.ok((await win.session.getCurrentUrl()).startsWith('korva://app/'));
    const shot = join(options.out, 'window.png');
    writeFileSync(shot, await win.screenshot());
    console.log(`screenshot: ${shot}`);
  });

  it('is never smaller than 960x640 and resizable above it', async () => {
    await win.resize(700, 400);
    const small = await win.rect();
    assert.ok(small.width >= 960 && small.height >= 640, `asked 700x400, got ${small.width}x${small.height}`);
    await win.resize(1000, 700);
    const resized = await win.rect();
    assert.deepEqual([resized.width, resized.height], [1000, 700]);
  });

  // New windows and clicked web links go to the system browser; the launcher keeps one window.
  it('hands web links and window.open to the system browser, drops file links, and keeps one window', async () => {
    await win.run(() => {
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647;background:#fff';
      box.innerHTML =
        '<a id="t-blank" target="_blank" href="https://example.invalid/sign-in">blank</a> ' +
        '<a id="t-plain" href="https://example.invalid/plain">plain</a> ' +
        '<a id="t-file" target="_blank" href="file:///etc/passwd">file</a> ' +
        `<button id="t-open" onclick="window.open('https://example.invalid/download', '_blank', 'noopener,noreferrer')">open</button>`;
      document.body.appendChild(box);
    });
    for (const id of ['t-blank', 't-plain', 't-file', 't-open']) await win.session.findElement(By.css(`#${id}`)).click();
    const expected = ['https://example.invalid/sign-in', 'https://example.invalid/plain', 'https://example.invalid/download'];
    const opened = () => (existsSync(openedFile) ? readFileSync(openedFile, 'utf8').split(/\s+/).filter(Boolean) : []);
    for (const deadline = Date.now() + 10_000; opened().length < expected.length && Date.now() < deadline; ) await sleep(100);
    // Anything that should not have been opened has had time to show up too.
    await sleep(500);
    assert.deepEqual(opened().sort(), [...expected].sort());
    assert.equal((await win.session.getAllWindowHandles()).length, 1, 'still exactly one window');
    assert.ok((await win.session.getCurrentUrl()).startsWith('korva://app/'), 'still on korva://app after the clicks');
    await win.run('document.body.lastChild.remove()');
    assert.equal(await win.session.getTitle(), 'Korva', 'the window still answers');
  });
});
