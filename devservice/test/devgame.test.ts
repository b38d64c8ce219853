// The stand-in game client against the service: a started match ends by itself and reports.
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { REPO_ROOT } from "../src/options.js";
import { startTestService, type TestService } from "./harness.js";
import * as S from "@korva/contracts/schemas";

const run = promisify(execFile);
// KORVA_DEVGAME_BINARY, else the most recently built of the usual build folders.
const binary =
  process.env.KORVA_DEVGAME_BINARY ||
  ["build", "build-devgame"]
    .map((dir) => path.join(REPO_ROOT, dir, "Korva.exe"))
    .filter((file) => fs.existsSync(file))
    .sort((a, b) => fs.statSync(b).mtimeMs - fs.statSync(a).mtimeMs)[0];

let svc: TestService;
beforeAll(async () => {
  if (binary) svc = await startTestService();
});
afterAll(async () => {
  await svc?.stop();
});

describe.skipIf(!binary)(`stand-in game client ${binary ?? "(not built: build the devgame target)"}`, () => {
  const game = (args: string[], env: Record<string, string>) =>
    run(binary!, args, { env: { ...process.env, KORVA_DEVGAME_SECONDS: "0", ...env }, timeout: 15_000 });

  it("the dedicated server of a lobby match reports the multiplayer result", async () => {
    const demo = await svc.login("demo@korva.test");
    const mira = await svc.login("mira@korva.test");
    const lobby = (await svc.call("POST", "/lobbies", { token: demo, body: { name: "Devgame", size: 1, privacy: "public", mapId: "stone-crossing" } })).body;
    await svc.call("POST", `/lobbies/${lobby.id}/join`, { token: mira });
    const host = (await svc.call("POST", `/lobbies/${lobby.id}/start`, { token: demo, body: { hostAddress: "127.0.0.1:7777" } })).body.launchTokens[0];

    const { stdout } = await game(
      ["-server", "-address", "127.0.0.1", "-port", "0", "-transport", "simpleweb", "-factions", host.matchFactions, "-matchId", host.matchId,
        "-authToken", host.token, "-reportUrl", ` ${svc.apiUrl}/ `, "-batchmode", "-nographics"],
      { KORVA_DEVGAME_WINNER: "1", KORVA_DEVGAME_ROUNDS: "4" },
    );
    expect(stdout.split("\n")[0]).toMatch(/^Korva dev client started: -server .* -authToken <redacted> /);
    expect(stdout).not.toContain(host.token);
    expect(stdout).toContain("report accepted by");

    const record = S.MatchRecord.parse((await svc.call("GET", `/matches/${host.matchId}`, { token: mira })).body);
    expect(record).toMatchObject({ status: "completed", winnerTeam: 1 });
    expect(record.report!.finalScore.team1).toBe(4);
    expect(record.report!.rounds.length).toBeGreaterThanOrEqual(4);
    expect(record.report!.players.map((p) => p.userId)).toEqual(["user-demo", "user-mira"]);
    expect(record.report!.players.every((p) => p.totals.unitsSpawned > 0)).toBe(true);
  });

  it("a single-player run reports rounds, both sides' purchases and per-unit stats", async () => {
    const demo = await svc.login("demo@korva.test");
    const token = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "tutorial", playerFactionId: "tidescale", enemyFactionId: "undead", roundsToWin: 3 } }))
      .body.launchTokens[0];
    await game(
      ["-singleplayer", "-singleplayerMode", "tutorial", "-factions", "9,0", "-enemyFaction", "0", "-singlePlayerRounds", "3", "-playerID", token.matchId,
        "-displayName", "Demo", "-screen-fullscreen", "1", "-screen-width", "1280", "-screen-height", "720", "-logFile", path.join(svc.dir, "game.log"),
        "-matchId", token.matchId, "-authToken", token.token, "-reportUrl", svc.apiUrl],
      {},
    );
    const runs = (await svc.call("GET", `/single-player/matches/history?mode=tutorial&matchId=${token.matchId}&limit=1`, { token: demo })).body;
    const report = S.SinglePlayerRun.parse(runs[0]);
    expect(report).toMatchObject({ won: true, playerUserId: "user-demo", playerFactionId: "tidescale", enemyFactionId: "undead", finalScore: { team0: 3 } });
    expect(new Set(report.purchases!.map((p) => p.playerSlot))).toEqual(new Set([0, 1]));
    expect(report.rounds!.every((r) => r.playerStats!.length === 2 && r.playerStats![0]!.byUnitType.length >= 2)).toBe(true);
    const gold = report.purchases!.filter((p) => p.playerSlot === 0).reduce((a, p) => a + Number(p.cost), 0);
    expect(report.goldSpent).toBe(gold);
  });

  it("a report with a token of another match is refused and the game says so", async () => {
    const demo = await svc.login("demo@korva.test");
    const first = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "assault", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 13 } })).body.launchTokens[0];
    const second = (await svc.call("POST", "/single-player/matches", { token: demo, body: { mode: "assault", playerFactionId: "undead", enemyFactionId: "orcs", roundsToWin: 13 } })).body.launchTokens[0];
    const failure = await game(["-singleplayer", "-matchId", first.matchId, "-authToken", second.token, "-reportUrl", svc.apiUrl, "-singlePlayerRounds", "13"], {}).catch((e) => e);
    expect(failure.code).toBe(3);
    expect(failure.stderr).toMatch(/HTTP 403: This token was not issued for this match/);
    expect((await svc.call("GET", `/matches/${first.matchId}`, { token: demo })).body.status).toBe("running");
  });
});
