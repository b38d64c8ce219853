#!/usr/bin/env node
// History figures of the stand-in service under abuse: passwords checked in a burst of wrong sign-ins from one address,
// the largest history answer after storing the worst run report it accepts 100 times, and the service's
// peak memory while 8 such answers are served at once. It prints figures; nothing here asserts.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import Database from "better-sqlite3";
import { PASSWORD, request, startService } from "./service.mjs";


const call = request;

const pad = (i, length) => `unit-${i}-`.padEnd(length, "x");
/** A run of `rounds` rounds to win `target`, its stats and purchases as large as `nameLength`, `players`, `unitTypes` and `purchases` make them. */
function runReport({ target, rounds, players, unitTypes, purchases, nameLength }) {
  let score = [0, 0];
  const stats = (slot) => ({
    playerUserId: "",
    playerSlot: slot,
    unitsSpawned: 999_999_999,
    kills: 999_999_999,
    deaths: 999_999_999,
    damageDealt: 999_999_999.5,
    damageTaken: 999_999_999.5,
    byUnitType: Array.from({ length: unitTypes }, (_, i) => ({ unitType: pad(i, nameLength), unitsSpawned: 1, kills: 1, deaths: 1, damageDealt: 1.5, damageTaken: 1.5 })),
  });
  return {
    won: true,
    furthestRound: rounds,
    goldSpent: 999_999_999,
    finalGold: 999_999_999,
    durationSeconds: rounds * 60,
    finalScore: { team0: target, team1: rounds - target },
    mapId: "forest-basin",
    rounds: Array.from({ length: rounds }, (_, i) => {
      const winner = i === rounds - 1 || (i % 2 === 0 && score[0] < target - 1) ? 0 : 1;
      score = winner === 0 ? [score[0] + 1, score[1]] : [score[0], score[1] + 1];
      return { round: i + 1, winnerTeam: winner, winReason: pad(i, Math.min(nameLength, 64)), durationSeconds: 60, scoreAfterRound: { team0: score[0], team1: score[1] }, playerStats: Array.from({ length: players }, (_, s) => stats(s)) };
    }),
    purchases: Array.from({ length: purchases }, (_, i) => ({ playerUserId: "", playerSlot: i % 2, round: 1 + (i % rounds), type: "unit", itemName: pad(i, Math.min(nameLength, 64)), itemId: pad(i, Math.min(nameLength, 64)), cost: 1 })),
  };
}

// The worst report each version takes: one filling the old 4 MiB body limit with 99 rounds to win, else the
// largest the current bounds allow (first to 13).
const CANDIDATES = [
  { mode: "campaign", target: 99, rounds: 197, players: 6, unitTypes: 4, purchases: 2000, nameLength: 600 },
  { mode: "campaign", target: 13, rounds: 25, players: 6, unitTypes: 16, purchases: 1000, nameLength: 64 },
];

const rssKiB = (pid, field) => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

async function main() {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "korva-bench-abuse-"));
  // Its report arrives the moment its run begins: not held to the clock.
  const { child, api } = await startService(dataDir, { extra: ["--game-speed", "0"] });
  try {
    // Signed in first: the burst may lock this address.
    const token = (await call(api, "POST", "/auth/email/login", { body: { email: "demo@korva.test", password: PASSWORD } })).body.token;
    // 1. A burst of 300 wrong sign-ins for one account from one address.
    const burst = await Promise.all(Array.from({ length: 300 }, (_, i) => call(api, "POST", "/auth/email/login", { body: { email: "brann@korva.test", password: `wrong-${i}` } })));
    const checked = burst.filter((a) => a.status === 401).length;
    console.log(`sign-in burst: 300 wrong passwords at once from one address, ${checked} checked (401), ${burst.filter((a) => a.status === 429).length} refused unchecked (429)`);

    // 2. The worst accepted report, stored 100 times for one player.
    let stored;
    for (const c of CANDIDATES) {
      const created = await call(api, "POST", "/single-player/matches", { token, body: { mode: c.mode, playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: c.target } });
      if (created.status !== 200) {
        console.log(`(first to ${c.target}: not offered, ${created.status})`);
        continue;
      }
      const launch = created.body.launchTokens[0];
      const body = runReport(c);
      const sent = await call(api, "POST", `/single-player/matches/${launch.matchId}/report`, { token: launch.token, body });
      if (sent.status !== 200) console.log(`(first to ${c.target}: report refused, ${sent.status} ${sent.text.slice(0, 120)})`);
      if (sent.status === 200) {
        stored = { matchId: launch.matchId, bytes: Buffer.byteLength(JSON.stringify(body)), target: c.target };
        break;
      }
    }
    if (!stored) throw new Error("no candidate report was accepted");
    const db = new Database(path.join(dataDir, "service.sqlite"));
    db.pragma("busy_timeout = 5000");
    const columns = "user_id, mode, player_faction_id, enemy_faction_id, won, furthest_round, gold_spent, final_gold, duration_seconds, final_score, rounds, purchases, map_id, completed_at";
    db.transaction(() => {
      for (let i = 0; i < 99; i++) {
        db.prepare("INSERT INTO matches (id, kind, status, map_id, created_at) SELECT ?, kind, status, map_id, created_at FROM matches WHERE id = ?").run(`copy-${i}`, stored.matchId);
        db.prepare(`INSERT INTO single_player_runs (id, match_id, ${columns}) SELECT ?, ?, ${columns} FROM single_player_runs WHERE match_id = ?`).run(`run-copy-${i}`, `copy-${i}`, stored.matchId);
      }
    })();
    db.close();
    console.log(`worst accepted report: ${(stored.bytes / 1024).toFixed(0)} KiB (first to ${stored.target}), stored 100 times`);

    // 3. The largest history answers: the list at its largest page, and one run by its match.
    // The interface's page (25), the largest page (100), and one run by its match.
    const pages = [
      ["list of 25", `/single-player/matches/history?mode=campaign&userId=user-demo&limit=25`],
      ["list of 100", `/single-player/matches/history?mode=campaign&userId=user-demo&limit=100`],
      ["one run", `/single-player/matches/history?mode=campaign&matchId=copy-7&limit=1`],
    ];
    const sizes = [];
    for (const [label, url] of pages) {
      const answer = await call(api, "GET", url, { token }).catch((error) => ({ status: `failed (${error.cause?.code ?? error.message})`, text: "" }));
      if (answer.status === 200) sizes.push({ label, url, bytes: Buffer.byteLength(answer.text) });
      console.log(`history answer, ${label}: ${answer.status === 200 ? `${Buffer.byteLength(answer.text)} bytes` : `status ${answer.status}`}`);
      if (child.exitCode !== null || child.signalCode) throw new Error(`the service ended (${child.exitCode ?? child.signalCode})`);
    }
    const largestAnswer = sizes.reduce((a, b) => (b.bytes > a.bytes ? b : a));
    console.log(`largest history answer: ${largestAnswer.bytes} bytes (${largestAnswer.label})`);

    // 4. Peak memory of the service while 8 answers are served at once: the interface's page, then the largest.
    for (const { label, url } of [sizes.find((x) => x.label === "list of 25"), largestAnswer]) {
      const before = rssKiB(child.pid, "VmRSS");
      fs.writeFileSync(`/proc/${child.pid}/clear_refs`, "5");
      let peak = before;
      const sampler = setInterval(() => {
        if (child.exitCode === null && !child.signalCode) peak = Math.max(peak, rssKiB(child.pid, "VmRSS"));
      }, 5);
      const started = performance.now();
      const answers = await Promise.all(
        Array.from({ length: 8 }, () =>
          fetch(api + url, { headers: { authorization: `Bearer ${token}` }, signal: AbortSignal.timeout(120_000) })
            .then(async (r) => (await r.arrayBuffer(), r.status))
            .catch((error) => `failed (${error.cause?.code ?? error.name})`),
        ),
      );
      const took = performance.now() - started;
      clearInterval(sampler);
      if (child.exitCode === null && !child.signalCode) peak = Math.max(peak, rssKiB(child.pid, "VmHWM"));
      const ok = answers.filter((a) => a === 200).length;
      console.log(`8 answers at once (${label}): service RSS ${(before / 1024).toFixed(0)} MiB before, peak ${(peak / 1024).toFixed(0)} MiB, ${took.toFixed(0)} ms, ${ok} of 8 answered${ok < 8 ? ` (${[...new Set(answers.filter((a) => a !== 200))].join(", ")})` : ""}`);
      if (child.exitCode !== null || child.signalCode) {
        console.log(`the service ended (${child.exitCode ?? child.signalCode})`);
        break;
      }
    }
  } finally {
    child.kill();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

await main();
