#!/usr/bin/env node
// Abuse figures of the stand-in service, before and after in one run: each attack runs against the service
// of a baseline commit (BENCH_BASELINE, default the last commit before the current limits) and against this
// checkout's, each in a process of its own with a fresh data folder. It prints figures; nothing here asserts.
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Worker } from "node:worker_threads";
import Database from "better-sqlite3";
import { PASSWORD, ROOT, request as call, startService } from "./service.mjs";

const BASELINE = process.env.BENCH_BASELINE || "baa7fe3";
// Computer players fill a ranked match at once, in both versions.
const SERVICE_OPTIONS = ["--ranked-fill-seconds", "0"];

/** The baseline's service and contracts in a folder of their own, using this checkout's installed packages. */
function exportBaseline(ref) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "korva-bench-baseline-"));
  execFileSync("sh", ["-c", `git -C "$1" archive "$2" devservice contracts package.json | tar -x -C "$3"`, "sh", ROOT, ref, dir]);
  const modules = path.join(dir, "node_modules");
  fs.mkdirSync(path.join(modules, "@korva"), { recursive: true });
  for (const entry of fs.readdirSync(path.join(ROOT, "node_modules"))) {
    if (entry !== "@korva" && entry !== ".bin") fs.symlinkSync(path.join(ROOT, "node_modules", entry), path.join(modules, entry));
  }
  fs.symlinkSync(path.join(dir, "contracts"), path.join(modules, "@korva", "contracts"));
  return dir;
}

const login = async (api, email) => (await call(api, "POST", "/auth/email/login", { body: { email, password: PASSWORD } })).body.token;
const wallet = async (api, token) => (await call(api, "GET", "/me/profile", { token })).body.progression.wallet.softCurrency;
const tally = (answers) => Object.entries(answers.reduce((t, a) => ((t[a.status] = (t[a.status] ?? 0) + 1), t), {})).map(([s, n]) => `${n}×${s}`).join(" ");
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;
};
const rssMiB = (pid, field = "VmHWM") => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;

const round = (n, winnerTeam, team0, team1) => ({ round: n, winnerTeam, winReason: "army_destroyed", durationSeconds: 80, scoreAfterRound: { team0, team1 } });
const ROUNDS = [round(1, 0, 1, 0), round(2, 1, 1, 1), round(3, 0, 2, 1), round(4, 0, 3, 1)];
const totals = { kills: 4, deaths: 2, damageDealt: 900, damageTaken: 400, unitsSpawned: 10, purchases: 5, goldSpent: 1500, finalGold: 100 };
const matchReport = (participants, winnerTeam) => ({
  players: participants.map((p) => ({ userId: p.userId, totals })),
  finalScore: winnerTeam === 0 ? { team0: 3, team1: 1 } : { team0: 1, team1: 3 },
  winnerTeam,
  durationSeconds: 330,
  rounds: winnerTeam === 0 ? ROUNDS : ROUNDS.map((r) => ({ ...r, winnerTeam: 1 - r.winnerTeam, scoreAfterRound: { team0: r.scoreAfterRound.team1, team1: r.scoreAfterRound.team0 } })),
});

/** `count` bodies of `bytes` nested brackets posted at once from a worker thread: their statuses and the time all took. */
function sendHostile(url, count, bytes) {
  const source = `
    const { parentPort, workerData } = require("node:worker_threads");
    const body = "[".repeat(workerData.bytes);
    const started = performance.now();
    Promise.all(Array.from({ length: workerData.count }, () =>
      fetch(workerData.url, { method: "POST", headers: { "content-type": "application/json" }, body }).then(
        async (r) => (await r.arrayBuffer(), { status: r.status }),
        (error) => ({ status: "failed (" + (error.cause?.code ?? error.name) + ")" }),
      ),
    )).then((answers) => parentPort.postMessage({ answers, took: performance.now() - started }));`;
  return new Promise((resolve, reject) => {
    const worker = new Worker(source, { eval: true, workerData: { url, count, bytes } });
    worker.once("message", (result) => {
      resolve(result);
      void worker.terminate();
    });
    worker.once("error", reject);
  });
}

/** Another player's lobby poll, one after another, while `during` runs: its latencies in ms. */
async function pollWhile(api, token, during) {
  const latencies = [];
  let running = true;
  const poller = (async () => {
    while (running) {
      const started = performance.now();
      await call(api, "GET", "/lobbies", { token }).catch(() => undefined);
      latencies.push(performance.now() - started);
    }
  })();
  const result = await during();
  running = false;
  await poller;
  return { result, latencies };
}

const ATTACKS = [
  [
    "lobby farming: two accounts of one person, 30 lobby matches reported at once",
    async ({ api }) => {
      const [demo, mira] = [await login(api, "demo@korva.test"), await login(api, "mira@korva.test")];
      const before = (await wallet(api, demo)) + (await wallet(api, mira));
      const started = performance.now();
      const answers = [];
      for (let i = 0; i < 30; i++) {
        const lobby = (await call(api, "POST", "/lobbies", { token: demo, body: { name: "Farm", size: 1, privacy: "public", mapId: "stone-crossing" } })).body;
        await call(api, "POST", `/lobbies/${lobby.id}/join`, { token: mira });
        const host = (await call(api, "POST", `/lobbies/${lobby.id}/start`, { token: demo, body: { hostAddress: "10.0.0.5:7777" } })).body.launchTokens[0];
        answers.push(await call(api, "POST", `/matches/${host.matchId}/report`, { token: host.token, body: matchReport([{ userId: "user-demo" }, { userId: "user-mira" }], i % 2) }));
      }
      const paid = (await wallet(api, demo)) + (await wallet(api, mira)) - before;
      return `reports ${tally(answers)}, ${paid} crowns paid, ${(performance.now() - started).toFixed(0)} ms`;
    },
  ],
  [
    "ranked duel filled with a computer, the host reporting his own win, 5 times",
    async ({ api }) => {
      const demo = await login(api, "demo@korva.test");
      const rating = async () => (await call(api, "GET", "/me/profile", { token: demo })).body.ratings.find((r) => r.queueId === "ranked_1v1_solo")?.elo ?? 1000;
      const [elo, crowns] = [await rating(), await wallet(api, demo)];
      const answers = [];
      for (let i = 0; i < 5; i++) {
        const joined = await call(api, "POST", "/ranked/queues/ranked_1v1_solo/join", { token: demo, body: {} });
        // A refused report leaves the player in the running match until it times out.
        if (joined.status !== 200) {
          answers.push({ status: `${joined.status} (join)` });
          continue;
        }
        const found = joined.body;
        await call(api, "POST", `/ranked/matches/${found.id}/accept`, { token: demo });
        await call(api, "POST", `/ranked/matches/${found.id}/faction`, { token: demo, body: { factionId: "undead" } });
        const mine = (await call(api, "POST", `/ranked/matches/${found.id}/launch`, { token: demo })).body.launchTokens[0];
        const participants = [...found.teamA, ...found.teamB].map((p) => ({ userId: p.userId }));
        answers.push(await call(api, "POST", `/matches/${mine.matchId}/report`, { token: mine.token, body: matchReport(participants, mine.team) }));
      }
      return `reports ${tally(answers)}, rating ${(await rating()) - elo >= 0 ? "+" : ""}${(await rating()) - elo}, ${(await wallet(api, demo)) - crowns} crowns`;
    },
  ],
  [
    "contradictory runs: 13-0 in 0 s (multiplayer), a loss at round 25 at 0-0, a report moments after the run began",
    async ({ api }) => {
      const [demo, mira] = [await login(api, "demo@korva.test"), await login(api, "mira@korva.test")];
      const lobby = (await call(api, "POST", "/lobbies", { token: demo, body: { name: "Odd", size: 1, privacy: "public", mapId: "stone-crossing" } })).body;
      await call(api, "POST", `/lobbies/${lobby.id}/join`, { token: mira });
      const host = (await call(api, "POST", `/lobbies/${lobby.id}/start`, { token: demo, body: { hostAddress: "10.0.0.5:7777" } })).body.launchTokens[0];
      const instant = await call(api, "POST", `/matches/${host.matchId}/report`, { token: host.token, body: { players: [], finalScore: { team0: 13, team1: 0 }, winnerTeam: 1, durationSeconds: 0, rounds: [] } });
      const run = async (body) => {
        const launch = (await call(api, "POST", "/single-player/matches", { token: demo, body: { mode: "campaign", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 13 } })).body.launchTokens[0];
        return call(api, "POST", `/single-player/matches/${launch.matchId}/report`, { token: launch.token, body });
      };
      const lost = await run({ won: false, furthestRound: 25, goldSpent: 0, finalGold: 0, durationSeconds: 1500, finalScore: { team0: 0, team1: 0 }, rounds: [], purchases: [] });
      const early = await run({ won: true, furthestRound: 13, goldSpent: 0, finalGold: 0, durationSeconds: 1040, finalScore: { team0: 13, team1: 0 }, rounds: [], purchases: [] });
      return `13-0 in 0 s: ${instant.status}; lost 0-0 at 25: ${lost.status}; 13 rounds reported at once: ${early.status}`;
    },
  ],
  [
    "8 bodies of 4 MiB of nested brackets at once, another player polling the lobby list",
    async ({ api, child }) => {
      const sela = await login(api, "sela@korva.test");
      const base = rssMiB(child.pid, "VmRSS");
      // Sent from a thread of their own, so building and sending 32 MiB does not hold up the poll measured here.
      const { result, latencies } = await pollWhile(api, sela, () => sendHostile(`${api}/auth/email/login`, 8, 4 * 1024 * 1024));
      return `answers ${tally(result.answers)} in ${result.took.toFixed(0)} ms; poll p99 ${percentile(latencies, 99).toFixed(1)} ms over ${latencies.length}; RSS ${base.toFixed(0)} → peak ${rssMiB(child.pid).toFixed(0)} MiB`;
    },
  ],
  [
    "400 strangers each write one direct message; the thread list the shell polls",
    async ({ api, dataDir }) => {
      const db = new Database(path.join(dataDir, "service.sqlite"));
      db.pragma("busy_timeout = 5000");
      const tokens = [];
      const expires = new Date(Date.now() + 24 * 3600_000).toISOString();
      db.transaction(() => {
        for (let i = 0; i < 400; i++) {
          db.prepare("INSERT INTO users (id, email, display_name, auth_providers, created_at) VALUES (?, ?, ?, '[\"email\"]', ?)").run(`stranger-${i}`, `stranger-${i}@example.com`, `Stranger ${i}`, new Date().toISOString());
          const token = crypto.randomBytes(24).toString("base64url");
          db.prepare("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)").run(crypto.createHash("sha256").update(token).digest("hex"), `stranger-${i}`, new Date().toISOString(), expires);
          tokens.push(token);
        }
      })();
      db.close();
      for (const token of tokens) {
        const thread = (await call(api, "POST", "/chat/threads/dm", { token, body: { userId: "user-demo" } })).body;
        await call(api, "POST", `/chat/threads/${encodeURIComponent(thread.id)}/messages`, { token, body: { body: `hello ${"x".repeat(400)}` } });
      }
      const demo = await login(api, "demo@korva.test");
      const times = [];
      let answer;
      for (let i = 0; i < 10; i++) {
        const started = performance.now();
        // What the shell asks for: the page it shows (the old service ignores the limit and sends all).
        answer = await call(api, "GET", "/chat/threads?limit=30", { token: demo });
        times.push(performance.now() - started);
      }
      return `${answer.body.length} threads, ${answer.bytes} bytes, median ${percentile(times, 50).toFixed(1)} ms`;
    },
  ],
  [
    "200 registrations at once from one address, a correct sign-in among them",
    async ({ api }) => {
      const register = (i) => call(api, "POST", "/auth/email/register", { body: { email: `flood-${i}@example.com`, displayName: "Flood", password: "password-1" } });
      const flood = Array.from({ length: 200 }, (_, i) => register(i));
      const started = performance.now();
      await login(api, "sela@korva.test");
      const signIn = performance.now() - started;
      return `registrations ${tally(await Promise.all(flood))}; the sign-in took ${signIn.toFixed(0)} ms`;
    },
  ],
  [
    "a stranger fetches another player's match record 100 times at once",
    async ({ api }) => {
      const [demo, mira, brann] = await Promise.all(["demo", "mira", "brann"].map((name) => login(api, `${name}@korva.test`)));
      const lobby = (await call(api, "POST", "/lobbies", { token: demo, body: { name: "Watched", size: 1, privacy: "public", mapId: "stone-crossing" } })).body;
      await call(api, "POST", `/lobbies/${lobby.id}/join`, { token: mira });
      const host = (await call(api, "POST", `/lobbies/${lobby.id}/start`, { token: demo, body: { hostAddress: "10.0.0.5:7777" } })).body.launchTokens[0];
      const answers = await Promise.all(Array.from({ length: 100 }, () => call(api, "GET", `/matches/${host.matchId}`, { token: brann })));
      return `answers ${tally(answers)}`;
    },
  ],
];

const FARMING = new Set(ATTACKS.slice(0, 2).map(([, run]) => run));

async function attack(root, run, extra = []) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "korva-bench-abuse-"));
  const { child, api } = await startService(dataDir, { root, extra: [...SERVICE_OPTIONS, ...extra] });
  try {
    return await run({ api, child, dataDir });
  } catch (error) {
    return `failed: ${error.message}`;
  } finally {
    child.kill();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

async function main() {
  const baseline = exportBaseline(BASELINE);
  try {
    console.log(`before: the service at ${BASELINE}; after: this checkout's (default options; computer players fill ranked at once)\n`);
    for (const [name, run] of ATTACKS) {
      console.log(name);
      console.log(`  before: ${await attack(baseline, run)}`);
      console.log(`  after:  ${await attack(ROOT, run)}`);
      // Farming with reports the clock does not hold: what the pay cap and the practice rule leave.
      if (FARMING.has(run)) console.log(`  after, reports not held to the clock (--game-speed 0): ${await attack(ROOT, run, ["--game-speed", "0"])}`);
    }
  } finally {
    fs.rmSync(baseline, { recursive: true, force: true });
  }
}

await main();
