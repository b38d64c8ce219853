import { execFileSync } from "node:child_process";
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startService, type RunningService } from "../src/app.js";
import type { ServiceOptions } from "../src/context.js";
import { REPO_ROOT } from "../src/options.js";

export interface TestService extends RunningService {
  dir: string;
  call<T = any>(method: string, url: string, opts?: { token?: string; body?: unknown; raw?: string; headers?: Record<string, string> }): Promise<{ status: number; body: T; headers: Headers }>;
  /** A call whose connection comes from the given loopback address (127.0.0.2, 127.0.0.3, …), as another machine's would. */
  callFrom<T = any>(localAddress: string, method: string, url: string, opts?: { token?: string; body?: unknown }): Promise<{ status: number; body: T }>;
  login(email: string, password?: string): Promise<string>;
  stop(): Promise<void>;
}

export const DEMO_PASSWORD = "korva-demo";

/** A real service on 127.0.0.1, a free port and a temporary data folder; stop() removes everything. */
export async function startTestService(overrides: Partial<ServiceOptions> = {}): Promise<TestService> {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "korva-devservice-"));
  const keysDir = path.join(dir, "keys");
  fs.mkdirSync(keysDir);
  execFileSync("minisign", ["-G", "-W", "-p", path.join(keysDir, "minisign.pub"), "-s", path.join(keysDir, "minisign.key")], { stdio: "ignore" });
  const gameBinary = path.join(dir, "Korva.exe");
  fs.writeFileSync(gameBinary, "#!/bin/sh\necho test game client\n", { mode: 0o755 });
  const service = await startService({
    port: 0,
    dataDir: path.join(dir, "data"),
    reset: true,
    repoRoot: REPO_ROOT,
    gameBinary,
    gameVersion: "0.2.0",
    launcherVersion: "0.1.15",
    chunkSize: 64 * 1024,
    primaryFormat: "zip",
    allowedOrigins: ["korva://app"],
    devOrigins: true,
    keysDir,
    demoPassword: DEMO_PASSWORD,
    rankedFillMs: 0,
    acceptWindowMs: 30_000,
    factionWindowMs: 45_000,
    gameServer: "127.0.0.1:7777",
    cashPurchases: false,
    matchTimeoutMs: 60 * 60_000,
    // Test reports arrive moments after their match began; the suites that hold them to the clock say so.
    gameSpeed: 0,
    quiet: true,
    ...overrides,
  });
  const call: TestService["call"] = async (method, url, opts = {}) => {
    const headers: Record<string, string> = { "content-type": "application/json", ...opts.headers };
    if (opts.token) headers.authorization = `Bearer ${opts.token}`;
    const body = opts.raw ?? (opts.body === undefined ? undefined : JSON.stringify(opts.body));
    const response = await fetch(service.apiUrl + url, { method, headers, body });
    const text = await response.text();
    let parsed: unknown = text;
    try {
      parsed = text ? JSON.parse(text) : null;
    } catch {
      // Not JSON: pages and files come back as text.
    }
    return { status: response.status, body: parsed as any, headers: response.headers };
  };
  const agents = new Map<string, http.Agent>();
  const callFrom: TestService["callFrom"] = (localAddress, method, url, opts = {}) =>
    new Promise((resolve, reject) => {
      let agent = agents.get(localAddress);
      if (!agent) agents.set(localAddress, (agent = new http.Agent({ keepAlive: true, localAddress })));
      const headers: Record<string, string> = { "content-type": "application/json" };
      if (opts.token) headers.authorization = `Bearer ${opts.token}`;
      const request = http.request(service.apiUrl + url, { method, headers, agent }, (response) => {
        const chunks: Buffer[] = [];
        response.on("data", (chunk: Buffer) => chunks.push(chunk));
        response.on("end", () => {
          const text = Buffer.concat(chunks).toString();
          resolve({ status: response.statusCode ?? 0, body: text ? JSON.parse(text) : null });
        });
        response.on("error", reject);
      });
      request.on("error", reject);
      request.end(opts.body === undefined ? undefined : JSON.stringify(opts.body));
    });
  return {
    ...service,
    dir,
    call,
    callFrom,
    async login(email, password = DEMO_PASSWORD) {
      const answer = await call("POST", "/auth/email/login", { body: { email, password } });
      if (answer.status !== 200) throw new Error(`login failed: ${JSON.stringify(answer.body)}`);
      return answer.body.token as string;
    },
    async stop() {
      for (const agent of agents.values()) agent.destroy();
      await service.close();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
