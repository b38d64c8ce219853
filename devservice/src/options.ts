import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import type { ServiceOptions } from "./context.js";
import { VERSION_PATTERN } from "./util.js";

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const LAUNCHER_ORIGIN = "korva://app";

export const USAGE = `Usage: npm run devservice -- [options]
  --port N                 port on 127.0.0.1 (default 8790; 0 picks a free one)
  --data DIR               data folder (default .devservice-data in the repository)
  --reset                  wipe the data folder's database and seed it again
  --game-binary PATH       game client packed into the release (default build/Korva.exe)
  --game-version V         game version the release manifest publishes (default 0.2.0)
  --launcher-version V     launcher version offered by the update endpoint (default 0.1.14, the current one)
  --launcher-installer PATH  Windows installer offered to Windows launchers as that version (none by default)
  --chunk-size BYTES       size of the zip artifact's chunks (default 1048576)
  --primary-format F       which game artifact comes first: zip or tar.gz (default zip)
  --allow-origin ORIGIN    another browser origin allowed to call the service (repeatable)
  --no-dev-origins         refuse http://127.0.0.1:* and http://localhost:* origins
  --keys-dir DIR           minisign key pair for launcher updates (default .devkeys)
  --game-server HOST:PORT  match server handed out for ranked matches (default 127.0.0.1:7777)
  --ranked-fill-seconds N  wait before computer players fill a ranked match (default 4)
  --accept-seconds N       time to accept a found ranked match (default 30)
  --faction-seconds N      time to lock a faction (default 45)
  --cash-purchases         let the cash store endpoint unlock factions
  --match-timeout-minutes N  a match without a report is closed after this long (default 60)
  --game-speed N           games may report up to N times the time since their match began (default 1;
                           0 holds no report to the clock, for the stand-in game that plays in seconds)
  --public-url URL         base address written into links, when not http://127.0.0.1:PORT
  --quiet                  no request log
Environment: KORVA_ALLOWED_ORIGINS (comma-separated origins), KORVA_DEMO_PASSWORD (demo accounts' password, default korva-demo).`;

export function parseOptions(argv: string[], env: NodeJS.ProcessEnv = process.env): ServiceOptions {
  const { values } = parseArgs({
    args: argv,
    strict: true,
    options: {
      port: { type: "string" },
      data: { type: "string" },
      reset: { type: "boolean" },
      "game-binary": { type: "string" },
      "game-version": { type: "string" },
      "launcher-version": { type: "string" },
      "launcher-installer": { type: "string" },
      "chunk-size": { type: "string" },
      "primary-format": { type: "string" },
      "allow-origin": { type: "string", multiple: true },
      "no-dev-origins": { type: "boolean" },
      "keys-dir": { type: "string" },
      "game-server": { type: "string" },
      "ranked-fill-seconds": { type: "string" },
      "accept-seconds": { type: "string" },
      "faction-seconds": { type: "string" },
      "cash-purchases": { type: "boolean" },
      "match-timeout-minutes": { type: "string" },
      "game-speed": { type: "string" },
      "public-url": { type: "string" },
      quiet: { type: "boolean" },
      help: { type: "boolean" },
    },
  });
  if (values.help) {
    console.log(USAGE);
    process.exit(0);
  }
  // npm runs workspace scripts inside the workspace; relative paths mean the caller's folder.
  const base = env.INIT_CWD ?? process.cwd();
  const place = (value: string | undefined, fallback: string) => (value ? path.resolve(base, value) : path.join(REPO_ROOT, fallback));
  const number = (name: string, value: string | undefined, fallback: number, min: number, max: number) => {
    if (value === undefined) return fallback;
    const n = Number(value);
    if (!Number.isFinite(n) || n < min || n > max) throw new Error(`--${name} must be a number from ${min} to ${max}`);
    return n;
  };
  const version = (name: string, value: string | undefined, fallback: string) => {
    const v = value ?? fallback;
    if (!VERSION_PATTERN.test(v)) throw new Error(`--${name} must be a version such as 1.2.3`);
    return v;
  };
  const primary = values["primary-format"] ?? "zip";
  if (primary !== "zip" && primary !== "tar.gz") throw new Error("--primary-format must be zip or tar.gz");
  const extraOrigins = [...(env.KORVA_ALLOWED_ORIGINS ?? "").split(","), ...(values["allow-origin"] ?? [])].map((o) => o.trim()).filter(Boolean);
  return {
    port: number("port", values.port, 8790, 0, 65535),
    dataDir: place(values.data, ".devservice-data"),
    reset: values.reset ?? false,
    repoRoot: REPO_ROOT,
    gameBinary: place(values["game-binary"], "build/Korva.exe"),
    gameVersion: version("game-version", values["game-version"], "0.2.0"),
    launcherVersion: version("launcher-version", values["launcher-version"], "0.1.14"),
    launcherInstaller: values["launcher-installer"] ? path.resolve(base, values["launcher-installer"]) : undefined,
    chunkSize: number("chunk-size", values["chunk-size"], 1024 * 1024, 1024, 1024 * 1024 * 1024),
    primaryFormat: primary,
    allowedOrigins: [LAUNCHER_ORIGIN, ...extraOrigins],
    devOrigins: !values["no-dev-origins"],
    keysDir: place(values["keys-dir"], ".devkeys"),
    demoPassword: env.KORVA_DEMO_PASSWORD || "korva-demo",
    rankedFillMs: number("ranked-fill-seconds", values["ranked-fill-seconds"], 4, 0, 3600) * 1000,
    acceptWindowMs: number("accept-seconds", values["accept-seconds"], 30, 1, 3600) * 1000,
    factionWindowMs: number("faction-seconds", values["faction-seconds"], 45, 1, 3600) * 1000,
    gameServer: values["game-server"] ?? "127.0.0.1:7777",
    cashPurchases: values["cash-purchases"] ?? false,
    matchTimeoutMs: number("match-timeout-minutes", values["match-timeout-minutes"], 60, 1, 7 * 24 * 60) * 60_000,
    gameSpeed: number("game-speed", values["game-speed"], 1, 0, 100_000),
    publicUrl: values["public-url"]?.replace(/\/+$/, ""),
    quiet: values.quiet ?? false,
  };
}
