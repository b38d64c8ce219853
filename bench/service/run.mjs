#!/usr/bin/env node
// Load benchmark of the stand-in service: starts it with a fresh data folder, seeds players and a
// lobby history through its API, then measures the launchers' polling mix and sign-in with autocannon.
// It prints figures; nothing here asserts on time.
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import autocannon from "autocannon";
import Database from "better-sqlite3";
import { PASSWORD, request, startService } from "./service.mjs";

const setting = (name, fallback) => {
  const value = Number(process.env[name] ?? fallback);
  if (!Number.isInteger(value) || value < 1) throw new Error(`${name} must be a positive whole number`);
  return value;
};
const PLAYERS = Math.max(2, setting("BENCH_PLAYERS", 200));
const LOBBIES = setting("BENCH_LOBBIES", 2000);
const LAUNCHERS = setting("BENCH_LAUNCHERS", 50);
const SECONDS = setting("BENCH_SECONDS", 10);

async function call(api, method, url, options) {
  const answer = await request(api, method, url, options);
  if (!answer.ok) throw new Error(`${method} ${url}: ${answer.status} ${answer.text}`);
  return answer;
}

/** Players go straight into the database (the password hash of the demo accounts, a session each). */
function seedPlayers(dataDir) {
  const db = new Database(path.join(dataDir, "service.sqlite"));
  db.pragma("busy_timeout = 5000");
  const hash = db.prepare("SELECT password_hash FROM users WHERE id = 'user-demo'").get().password_hash;
  const now = new Date();
  const expires = new Date(now.getTime() + 30 * 24 * 3600_000).toISOString();
  const tokens = [];
  db.transaction(() => {
    const user = db.prepare(
      "INSERT INTO users (id, email, display_name, password_hash, auth_providers, soft_currency, presence, created_at) VALUES (?, ?, ?, ?, '[\"email\"]', 250, 'online', ?)",
    );
    const session = db.prepare("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)");
    const chat = db.prepare("INSERT INTO chat_members (thread_id, user_id) VALUES ('global', ?)");
    for (let i = 0; i < PLAYERS; i++) {
      const id = `bench-${i}`;
      user.run(id, `bench-${i}@bench.test`, `Bench ${i}`, hash, now.toISOString());
      chat.run(id);
      const token = crypto.randomBytes(32).toString("base64url");
      session.run(crypto.createHash("sha256").update(token).digest("hex"), id, now.toISOString(), expires);
      tokens.push(token);
    }
  })();
  db.close();
  return tokens;
}

/**
 * The lobby history through the API: half of it one account's flood (the first player, also the first
 * launcher), the other half hosts taking turns. Every new lobby closes its host's last one.
 */
async function seedLobbies(api, tokens) {
  let next = 0;
  const worker = async () => {
    for (let i = next++; i < LOBBIES; i = next++) {
      const host = i % 2 ? tokens[0] : tokens[1 + ((i / 2) % (tokens.length - 1))];
      const lobby = (await call(api, "POST", "/lobbies", { token: host, body: { name: `Bench lobby ${i}`, size: 1, privacy: "public", mapId: "forest-basin" } })).body;
      // The turn-takers' lobbies get a second player, so member lists are not all alike.
      if (i % 2 === 0) await call(api, "POST", `/lobbies/${lobby.id}/join`, { token: tokens[(i + 1) % tokens.length] });
    }
  };
  await Promise.all(Array.from({ length: 8 }, worker));
}

const TICKS = (() => {
  try {
    return Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" })) || 100;
  } catch {
    return 100;
  }
})();
/** CPU milliseconds the service process has used so far (Linux /proc), or null elsewhere. */
function serviceCpuMs(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / TICKS;
  } catch {
    return null;
  }
}

/** One autocannon run, with the service's CPU time per answered request and the machine's load around it. */
async function measured(pid, run) {
  const cpuBefore = serviceCpuMs(pid);
  const result = await run();
  const cpuAfter = serviceCpuMs(pid);
  result.cpuPerRequest = cpuBefore === null || cpuAfter === null ? null : (cpuAfter - cpuBefore) / Math.max(1, result.requests.total);
  result.load = os.loadavg()[0];
  return result;
}

function cannon(options, watch) {
  return new Promise((resolve, reject) => {
    const instance = autocannon(options, (error, result) => (error ? reject(error) : resolve(result)));
    watch?.(instance);
  });
}

const launcherRequests = (token) =>
  ["/api/me/profile", "/api/lobbies"].map((p) => ({ method: "GET", path: p, headers: { "content-type": "application/json", authorization: `Bearer ${token}` } }));

/**
 * Launchers at their own pace: one autocannon instance (one connection, one player's session) per launcher,
 * asking once a second for its profile and the lobby list in turn. The instances start spread over one
 * second, as real launchers poll out of step; started together they would all ask in the same instant.
 */
async function launchersRun(api, tokens) {
  const latencies = [];
  const runs = [];
  for (let i = 0; i < LAUNCHERS; i++) {
    const run = cannon(
      { url: api.replace(/\/api$/, ""), connections: 1, connectionRate: 1, duration: SECONDS, requests: launcherRequests(tokens[i % tokens.length]) },
      (instance) => instance.on("response", (_client, _status, _bytes, ms) => latencies.push(ms)),
    );
    runs.push(run);
    await new Promise((resolve) => setTimeout(resolve, 1000 / LAUNCHERS));
  }
  const results = await Promise.all(runs);
  latencies.sort((a, b) => a - b);
  const at = (q) => latencies[Math.max(0, Math.ceil(q * latencies.length) - 1)] ?? 0;
  const sum = (key) => results.reduce((n, r) => n + r[key], 0);
  return {
    requests: { total: latencies.length, average: latencies.length / SECONDS },
    latency: { p50: at(0.5), p99: at(0.99), max: latencies.at(-1) ?? 0 },
    non2xx: sum("non2xx"),
    errors: sum("errors"),
    timeouts: sum("timeouts"),
  };
}

/** The same launchers asking as fast as the service answers: its capacity for this mix. */
function flatOutRun(api, tokens, seconds = SECONDS) {
  let launcher = 0;
  return cannon({
    url: api.replace(/\/api$/, ""),
    connections: LAUNCHERS,
    duration: seconds,
    requests: launcherRequests(tokens[0]),
    setupClient: (client) => client.setRequests(launcherRequests(tokens[launcher++ % tokens.length])),
  });
}

function loginRun(api) {
  let n = 0;
  return cannon({
    url: api.replace(/\/api$/, ""),
    connections: 10,
    duration: SECONDS,
    setupClient(client) {
      const email = `bench-${n++ % PLAYERS}@bench.test`;
      client.setRequests([{ method: "POST", path: "/api/auth/email/login", headers: { "content-type": "application/json" }, body: JSON.stringify({ email, password: PASSWORD }) }]);
    },
  });
}

/** Wrong passwords for known accounts against unknown e-mails, one at a time (stays under the sign-in limits). */
async function loginTiming(api) {
  const time = async (email) => {
    const started = process.hrtime.bigint();
    const response = await fetch(`${api}/auth/email/login`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ email, password: "not-the-password" }) });
    await response.text();
    if (response.status !== 401) throw new Error(`expected 401 for ${email}, got ${response.status}`);
    return Number(process.hrtime.bigint() - started) / 1e6;
  };
  const known = [];
  const unknown = [];
  for (let i = 0; i < 20; i++) {
    known.push(await time(`bench-${i % PLAYERS}@bench.test`));
    unknown.push(await time(`nobody-${i}@bench.test`));
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  return { known: median(known), unknown: median(unknown) };
}

const ms = (v) => (v < 10 ? v.toFixed(1) : v.toFixed(0)).padStart(5);
const row = (label, r) => {
  const failed = r.non2xx + r.errors + r.timeouts;
  const cpu = r.cpuPerRequest === null ? "" : `   service CPU ${r.cpuPerRequest.toFixed(2)} ms/req`;
  return `${label.padEnd(36)} ${r.requests.average.toFixed(0).padStart(5)} req/s   p50 ${ms(r.latency.p50)} ms   p99 ${ms(r.latency.p99)} ms   max ${ms(r.latency.max)} ms${cpu}   ${r.requests.total} requests${failed ? `, ${failed} failed` : ""}   (load ${r.load.toFixed(1)})`;
};

const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "korva-bench-service-"));
let service;
try {
  service = await startService(dataDir);
  const { api } = service;
  console.log(`stand-in service ${api}, data ${dataDir}`);
  console.log(`machine: ${os.cpus().length} cores, node ${process.version}, load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}`);
  const tokens = seedPlayers(dataDir);
  const seedStart = Date.now();
  await seedLobbies(api, tokens);
  const db = new Database(path.join(dataDir, "service.sqlite"), { readonly: true });
  const counts = db.prepare("SELECT COUNT(*) AS total, SUM(status = 'forming') AS forming FROM lobbies").get();
  db.close();
  const list = await call(api, "GET", "/lobbies", { token: tokens[0] });
  console.log(`seeded ${PLAYERS} players and ${LOBBIES} lobbies through the API in ${((Date.now() - seedStart) / 1000).toFixed(1)} s`);
  console.log(`lobby history: ${counts.total} lobbies, ${counts.forming} forming; one GET /lobbies answers ${list.body.length} lobbies, ${(list.bytes / 1024).toFixed(0)} KiB\n`);

  const pid = service.child.pid;
  await flatOutRun(api, tokens, 2); // warm-up, not counted: the polled handlers get compiled
  const paced = await measured(pid, () => launchersRun(api, tokens));
  const flat = await measured(pid, () => flatOutRun(api, tokens));
  const login = await measured(pid, () => loginRun(api));
  const timing = await loginTiming(api);

  console.log(row(`polling, ${LAUNCHERS} launchers, 1 req/s each`, paced));
  console.log(row(`polling, ${LAUNCHERS} launchers flat out`, flat));
  console.log(row("sign-in (right password), 10 conn.", login));
  console.log(
    `sign-in failure, median of 20: known account ${timing.known.toFixed(1)} ms, unknown e-mail ${timing.unknown.toFixed(1)} ms, ratio unknown/known ${(timing.unknown / timing.known).toFixed(2)}`,
  );
  console.log(`\ntarget: polling p99 under 100 ms at the launchers' pace -> ${paced.latency.p99 < 100 ? "met" : "NOT met"} (p99 ${ms(paced.latency.p99).trim()} ms)`);
} finally {
  service?.child.kill("SIGTERM");
  await new Promise((resolve) => (service?.child.exitCode === null ? service.child.on("exit", resolve) : resolve()));
  fs.rmSync(dataDir, { recursive: true, force: true });
}
