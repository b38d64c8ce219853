// A small W3C WebDriver client for the real launcher window through WebKitWebDriver (Debian's
// webkit2gtk-driver): start the driver, open the launcher as its browser, find, type, click, wait.
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { openSync, readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { freePort } from './harness.mjs';

const ElementKey = 'element-6066-11e4-a52f-4a7b-a60d-2b86d6b47f2a';

// The page-side finders: controls by their label text, buttons and tabs by their own text.
const Finders = {
  label: `return [...document.querySelectorAll('input, select, textarea')].find((e) =>
            [...(e.labels ?? [])].some((l) => l.textContent.trim() === arguments[0])) ?? null;`,
  button: `return [...document.querySelectorAll('button, [role=tab]')].find((e) => e.textContent.trim() === arguments[0]) ?? null;`,
};

export class LauncherWindow {
  static async open({ driver, launcher, env, logFile }) {
    const port = await freePort();
    const log = openSync(logFile, 'w');
    // Every process of this window (the driver, the launcher, its web processes) inherits the marker,
    // so closing can wait for all of them, not only the driver.
    const session = randomUUID();
    const child = spawn(driver, [`--port=${port}`, '--host=127.0.0.1'], { env: { ...env, KORVA_WINDOW_SESSION: session }, stdio: ['ignore', log, log] });
    const window = new LauncherWindow(`http://127.0.0.1:${port}`, child, `KORVA_WINDOW_SESSION=${session}`);
    try {
      await window.#waitReady();
      const created = await window.#request('POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: launcher, args: [] } } },
      });
      window.session = created.sessionId;
      await window.waitFor('return document.readyState === "complete" && document.getElementById("root")?.childElementCount > 0', [], 30_000);
      return window;
    } catch (error) {
      await window.close();
      throw error;
    }
  }

  constructor(base, child, marker) {
    this.base = base;
    this.child = child;
    this.marker = marker;
    this.session = undefined;
  }

  async #request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      // A hung page or driver fails this step instead of the whole run's time limit.
      signal: AbortSignal.timeout(60_000),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${response.status} ${text}`);
    return text ? JSON.parse(text).value : null;
  }

  async #waitReady() {
    const deadline = Date.now() + 20_000;
    for (;;) {
      try {
        if ((await this.#request('GET', '/status'))?.ready) return;
      } catch {
        // not listening yet
      }
      if (Date.now() > deadline) throw new Error('WebKitWebDriver did not become ready');
      await sleep(100);
    }
  }

  command(method, path, body) {
    return this.#request(method, `/session/${this.session}${path}`, body);
  }

  run(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  // Polls a script until it answers something truthy, which it then returns.
  async waitFor(script, args = [], timeout = 30_000, what = script) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const value = await this.run(script, ...args).catch(() => undefined);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for: ${what}`);
      await sleep(200);
    }
  }

  async #element(kind, text, timeout = 15_000) {
    const element = await this.waitFor(Finders[kind], [text], timeout, `${kind} "${text}"`);
    return element[ElementKey] ?? Object.values(element)[0];
  }

  async type(label, text) {
    const id = await this.#element('label', label);
    await this.command('POST', `/element/${id}/clear`, {});
    await this.command('POST', `/element/${id}/value`, { text });
  }

  async click(buttonText) {
    const id = await this.#element('button', buttonText);
    await this.command('POST', `/element/${id}/click`, {});
  }

  valueOf(label) {
    return this.run(`${Finders.label.replace('return ', 'const e = ')} return e ? e.value : null;`, label);
  }

  // The text of the status line, or null while none is shown.
  status() {
    return this.run(`return document.querySelector('[role=status]')?.textContent ?? null;`);
  }

  async waitForStatus(pattern, timeout = 60_000) {
    const deadline = Date.now() + timeout;
    let last;
    for (;;) {
      last = await this.status().catch(() => undefined);
      if (typeof last === 'string' && (typeof pattern === 'string' ? last === pattern : pattern.test(last))) return last;
      if (Date.now() > deadline) throw new Error(`status never read ${pattern}; last: ${last}`);
      await sleep(200);
    }
  }

  async resize(width, height) {
    await this.command('POST', '/window/rect', { width, height });
    await sleep(300);
  }

  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  async close() {
    if (this.session) await this.#request('DELETE', `/session/${this.session}`).catch(() => undefined);
    this.session = undefined;
    this.child.kill('SIGTERM');
    await new Promise((done) => (this.child.exitCode !== null ? done() : this.child.once('exit', done)));
    // The launcher and its web processes outlive the driver for a moment and may still be writing
    // their storage; wait for them (asked to stop after 5 s, killed after 10 s) so their files can go.
    const started = Date.now();
    for (let signalled = undefined; ; await sleep(100)) {
      const left = this.#processesLeft();
      const waited = Date.now() - started;
      if (left.length === 0 || waited > 12_000) { console.log('window journey: close waited', waited, left); return; }
      const signal = waited > 10_000 ? 'SIGKILL' : waited > 5_000 ? 'SIGTERM' : undefined;
      if (!signal || signal === signalled) continue;
      for (const pid of left) {
        try {
          process.kill(pid, signal);
        } catch {
          // Already gone.
        }
      }
      signalled = signal;
    }
  }

  // The processes whose environment carries this window's marker.
  #processesLeft() {
    const pids = [];
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        if (readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0').includes(this.marker)) pids.push(Number(entry));
      } catch {
        // Gone, or not ours to read.
      }
    }
    return pids;
  }
}
