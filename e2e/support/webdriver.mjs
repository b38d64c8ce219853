// The real launcher window through WebKitWebDriver (Debian's webkit2gtk-driver) with selenium-webdriver:
// start the driver on a free port, open the launcher as its browser, find, type, click, wait.
// Shared by the window journeys and the host's window test (tests/host/window_test.mjs).
import { randomUUID } from 'node:crypto';
import { closeSync, openSync, readFileSync, readdirSync } from 'node:fs';
import { Agent } from 'node:http';
import { setTimeout as sleep } from 'node:timers/promises';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';
import { DriverService } from 'selenium-webdriver/remote/index.js';

// Locators for the session's own finders.
export { By } from 'selenium-webdriver';

// Polled until the launcher's page has run its script and the interface has drawn something.
const InterfaceShown = 'return document.readyState === "complete" && document.getElementById("root")?.childElementCount > 0';

// The session WebKitWebDriver needs to start the launcher itself as its browser.
function launcherCapabilities(launcher) {
  return new Capabilities({ 'webkitgtk:browserOptions': { binary: launcher, args: [] } });
}

// A request the driver never answers (a hung page or driver) fails its step instead of the whole run's time limit.
class AnsweringAgent extends Agent {
  createConnection(options, callback) {
    const socket = super.createConnection(options, callback);
    socket.setTimeout(60_000, () => {
      const error = new Error('WebKitWebDriver did not answer within 60 s');
      error.code = 'KORVA_WEBDRIVER_SILENT';
      socket.destroy(error);
    });
    return socket;
  }
}

// The page-side finders: controls by their label text, buttons and tabs by their own text.
const Finders = {
  label: `return [...document.querySelectorAll('input, select, textarea')].find((e) =>
            [...(e.labels ?? [])].some((l) => l.textContent.trim() === arguments[0])) ?? null;`,
  button: `return [...document.querySelectorAll('button, [role=tab]')].find((e) => e.textContent.trim() === arguments[0]) ?? null;`,
};

export class LauncherWindow {
  // `driver` is WebKitWebDriver's path or name on PATH; `env` reaches the driver, the launcher and its web
  // processes; `ready` is polled until the page answers truthy.
  static async open({ driver, launcher, env, logFile, ready = InterfaceShown }) {
    const log = openSync(logFile, 'w');
    // Every process of this window (the driver, the launcher, its web processes) inherits the marker,
    // so closing can wait for all of them, not only the driver.
    const id = randomUUID();
    const marker = `KORVA_WINDOW_SESSION=${id}`;
    const service = new DriverService.Builder(driver)
      .setHostname('127.0.0.1')
      .addArguments('--host=127.0.0.1')
      .setEnvironment({ ...env, KORVA_WINDOW_SESSION: id })
      .setStdio(['ignore', log, log])
      .build();
    const window = new LauncherWindow(service, log, marker);
    try {
      const url = await service.start(20_000);
      const executor = new Executor(new HttpClient(url, new AnsweringAgent()));
      window.session = WebDriver.createSession(executor, launcherCapabilities(launcher));
      await window.session.getSession();
      await window.waitFor(ready, [], 30_000, 'the page to load');
      return window;
    } catch (error) {
      await window.close();
      throw error;
    }
  }

  constructor(service, log, marker) {
    this.service = service;
    this.log = log;
    this.marker = marker;
    // The selenium-webdriver session, for everything this class does not wrap.
    this.session = undefined;
  }

  run(script, ...args) {
    return this.session.executeScript(script, ...args);
  }

  // The script's last argument is the function to call with its answer.
  runAsync(script, ...args) {
    return this.session.executeAsyncScript(script, ...args);
  }

  // Polls a script until it answers something truthy, which it then returns.
  waitFor(script, args = [], timeout = 30_000, what = script) {
    return this.session.wait(() => this.run(script, ...args).catch(() => undefined), timeout, `waiting for: ${what}`);
  }

  #element(kind, text, timeout = 15_000) {
    return this.waitFor(Finders[kind], [text], timeout, `${kind} "${text}"`);
  }

  async type(label, text) {
    const element = await this.#element('label', label);
    await element.clear();
    await element.sendKeys(text);
  }

  async click(buttonText) {
    await (await this.#element('button', buttonText)).click();
  }

  valueOf(label) {
    return this.run(`${Finders.label.replace('return ', 'const e = ')} return e ? e.value : null;`, label);
  }

  // The text of the status line, or null while none is shown.
  status() {
    return this.run(`return document.querySelector('[role=status]')?.textContent ?? null;`);
  }

  async waitForStatus(pattern, timeout = 60_000) {
    let last;
    const reads = async () => {
      last = await this.status().catch(() => undefined);
      return typeof last === 'string' && (typeof pattern === 'string' ? last === pattern : pattern.test(last));
    };
    await this.session.wait(reads, timeout, () => `status never read ${pattern}; last: ${last}`);
    return last;
  }

  rect() {
    return this.session.manage().window().getRect();
  }

  async resize(width, height) {
    await this.session.manage().window().setRect({ width, height });
    await sleep(300);
  }

  async screenshot() {
    return Buffer.from(await this.session.takeScreenshot(), 'base64');
  }

  async close() {
    if (this.session) await this.session.quit().catch(() => undefined);
    this.session = undefined;
    await this.service.kill();
    // The driver, the launcher and its web processes may still be ending and writing their storage;
    // wait for them (asked to stop after 5 s, killed after 10 s) so their files can go.
    const started = Date.now();
    for (let signalled = undefined; ; await sleep(100)) {
      const left = this.#processesLeft();
      const waited = Date.now() - started;
      if (left.length === 0 || waited > 12_000) {
        console.log('window journey: close waited', waited, left);
        break;
      }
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
    if (this.log !== undefined) closeSync(this.log);
    this.log = undefined;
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
