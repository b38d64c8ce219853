#!/usr/bin/env node
// Chat benchmark: a thread of 2,000 messages in headless Chromium at the launcher window's size.
// Times opening the screen (first render), the reloads that bring nothing new (thread refresh, lobby
// poll, the live reload), a send and a live reload that each bring one new message, and scrolling; a static HTML list of the same
// bubbles is the baseline. Prints figures; nothing here asserts on time.
//   node bench/chat/run.mjs            BENCH_MESSAGES=5000 BENCH_RUNS=9 node bench/chat/run.mjs
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { loadavg, tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const here = resolve(fileURLToPath(import.meta.url), '..');
const setting = (name, fallback) => {
  const value = Number(process.env[name] ?? fallback);
  if (!Number.isInteger(value) || value < 1) throw new Error(`${name} must be a positive whole number`);
  return value;
};
const MESSAGES = setting('BENCH_MESSAGES', 2000);
const RUNS = setting('BENCH_RUNS', 5);
const chromiumPath = process.env.KORVA_CHROMIUM ?? '/usr/bin/chromium';
if (!existsSync(chromiumPath)) {
  console.error(`chat benchmark: no Chromium at ${chromiumPath}`);
  process.exit(1);
}

const work = mkdtempSync(join(tmpdir(), 'korva-chat-bench-'));
const out = join(work, 'page');
let server;
let browser;
try {
  await build({
    root: join(here, 'page'),
    configFile: false,
    base: './',
    logLevel: 'warn',
    oxc: { jsx: { runtime: 'automatic' } },
    build: {
      outDir: out,
      emptyOutDir: true,
      assetsInlineLimit: 0,
      // lucide-react marks its modules "use client", which means nothing to a client-only bundle.
      rollupOptions: { onwarn: (warning, warn) => warning.code !== 'MODULE_LEVEL_DIRECTIVE' && warn(warning) },
    },
  });

  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };
  server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
    const file = normalize(join(out, path === '/' ? 'index.html' : path));
    if (!file.startsWith(out + sep) || !existsSync(file)) return void response.writeHead(404).end();
    response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const url = `http://127.0.0.1:${server.address().port}/?messages=${MESSAGES}`;

  browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  // The launcher window's content area: 1280 x 800 less the sidebar and the top bar.
  const page = await browser.newPage({ viewport: { width: 1020, height: 724 } });
  await page.goto(url);
  await page.waitForFunction(() => document.title === 'ready');
  const step = (name, ...args) => page.evaluate(([n, a]) => window.chatBench[n](...a), [name, args]);

  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };
  const rows = [];
  async function scenario(label, run) {
    const results = [];
    for (let i = 0; i < RUNS; i += 1) results.push(await run(i));
    const row = {
      label,
      wallMs: median(results.map((r) => r.wallMs)),
      readyMs: median(results.map((r) => r.readyMs ?? r.wallMs)),
      renderMs: median(results.map((r) => r.renderMs ?? 0)),
      commits: median(results.map((r) => r.commits ?? 0)),
      mutations: Math.max(...results.map((r) => r.mutations ?? 0)),
      bubbles: results.at(-1).bubbles ?? MESSAGES,
    };
    rows.push(row);
    return row;
  }

  // Warm-up: the first mount compiles the bundle's code paths.
  await step('open');
  const open = await scenario('open the screen (first render)', () => step('open'));
  const refresh = await scenario('refresh threads, nothing new', () => step('refresh'));
  const poll = await scenario('lobby poll, new lobby list', (i) => step('lobbyPoll', 3 + (i % 2)));
  const send = await scenario('send: reload brings 1 new message', (i) => step('send', `benchmark message ${i}`));
  const live = await scenario('live reload: 1 new message of another', (i) => step('live', `live message ${i}`));
  const quiet = await scenario('live reload, nothing new', () => step('liveQuiet'));
  const scroll = await step('scroll');
  const baseline = await scenario('baseline: static HTML list', () => step('staticList'));

  console.log(`chat benchmark: ${MESSAGES} messages, median of ${RUNS} runs, Chromium headless (software), ${page.viewportSize().width}x${page.viewportSize().height} content area, load average ${loadavg()[0].toFixed(1)}`);
  console.log('');
  console.log(`${'step'.padEnd(40)} ${'in DOM ms'.padStart(9)} ${'painted'.padStart(9)} ${'react ms'.padStart(9)} ${'commits'.padStart(8)} ${'list DOM changes'.padStart(17)} ${'bubbles'.padStart(8)}`);
  for (const row of rows) {
    console.log(
      `${row.label.padEnd(40)} ${row.readyMs.toFixed(1).padStart(9)} ${row.wallMs.toFixed(1).padStart(9)} ${row.renderMs.toFixed(2).padStart(9)} ${String(row.commits).padStart(8)} ${String(row.mutations).padStart(17)} ${String(row.bubbles).padStart(8)}`,
    );
  }
  const frames = scroll.intervals;
  const slow = frames.filter((ms) => ms > 50).length;
  console.log('');
  console.log(`scroll ${Math.round(scroll.span)} px in ${frames.length} frames: median frame ${median(frames).toFixed(1)} ms, worst ${Math.max(...frames).toFixed(1)} ms, ${slow} frames over 50 ms`);
  console.log(`ratio open / static baseline: ${(open.wallMs / baseline.wallMs).toFixed(2)}`);
  // React's time for a step against its time for the first render of the whole thread.
  for (const [name, row] of [['refresh', refresh], ['lobby poll', poll], ['send', send], ['live reload', live], ['live reload, nothing new', quiet]]) {
    console.log(`ratio ${name} / first render (react ms): ${(row.renderMs / open.renderMs).toFixed(3)}, list DOM changes ${row.mutations}`);
  }
} finally {
  await browser?.close();
  await new Promise((done) => (server ? server.close(done) : done()));
  rmSync(work, { recursive: true, force: true });
}
