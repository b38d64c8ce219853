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

/**
 * The update package of one version: the Windows installer given as `installer` (scripts/windows-installer.sh
 * builds it), else a small executable script that says which launcher version it installs. Signed with the
 * development key, the trusted comment naming the version.
 */
export function buildLauncherPackage(opts: {
  dataDir: string;
  version: string;
  keysDir: string;
  warn: (message: string) => void;
  installer?: string;
}): LauncherPackage {
  const dir = path.join(opts.dataDir, "launcher", opts.version);
  fs.mkdirSync(dir, { recursive: true });
  let name: string;
  if (opts.installer) {
    if (!fs.statSync(opts.installer, { throwIfNoEntry: false })?.isFile()) throw new Error(`the launcher installer ${opts.installer} does not exist`);
    name = `korva-launcher-${opts.version}-setup.exe`;
    fs.copyFileSync(opts.installer, path.join(dir, name));
  } else {
    name = `korva-launcher-${opts.version}-update.sh`;
    fs.writeFileSync(
      path.join(dir, name),
      `#!/bin/sh\n# Development update package of the Korva launcher ${opts.version}.\necho "Korva launcher update ${opts.version} installed"\n`,
      { mode: 0o755 },
    );
  }
  const file = path.join(dir, name);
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
