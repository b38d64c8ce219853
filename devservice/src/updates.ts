import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

export interface LauncherPackage {
  version: string;
  file: string;
  name: string;
  /** Base64 of the .minisig file, or null when no signing key is available. */
  signature: string | null;
}

/** The update package: a small executable script that says which launcher version it installs. */
export function buildLauncherPackage(opts: { dataDir: string; version: string; keysDir: string; warn: (message: string) => void }): LauncherPackage {
  const dir = path.join(opts.dataDir, "launcher", opts.version);
  fs.mkdirSync(dir, { recursive: true });
  const name = `korva-launcher-${opts.version}-update.sh`;
  const file = path.join(dir, name);
  fs.writeFileSync(
    file,
    `#!/bin/sh\n# Development update package of the Korva launcher ${opts.version}.\necho "Korva launcher update ${opts.version} installed"\n`,
    { mode: 0o755 },
  );
  const secretKey = path.join(opts.keysDir, "minisign.key");
  if (!fs.existsSync(secretKey)) {
    opts.warn(`no signing key at ${secretKey}; launcher updates are unavailable until scripts/dev-keys.sh has made one`);
    return { version: opts.version, file, name, signature: null };
  }
  fs.rmSync(`${file}.minisig`, { force: true });
  try {
    // The development key has no password, so minisign never waits on a prompt; stdin is closed to be sure.
    execFileSync("minisign", ["-S", "-s", secretKey, "-m", file, "-x", `${file}.minisig`, "-t", `korva launcher ${opts.version}`], {
      stdio: ["ignore", "ignore", "pipe"],
      timeout: 10_000,
    });
  } catch (error) {
    opts.warn(`could not sign the launcher update package: ${(error as Error).message}`);
    return { version: opts.version, file, name, signature: null };
  }
  return { version: opts.version, file, name, signature: fs.readFileSync(`${file}.minisig`).toString("base64") };
}
