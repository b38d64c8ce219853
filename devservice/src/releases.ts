import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import archiver from "archiver";
import type { ReleaseArtifact, ReleaseManifest } from "@korva/contracts";

export interface BuiltFile {
  name: string;
  sha256: string;
  size: number;
}

export interface BuiltRelease {
  gameVersion: string;
  dir: string;
  zip: BuiltFile & { chunks: (BuiltFile & { index: number })[] };
  tarGz: BuiltFile;
  usedStandIn: boolean;
}

// Stands in for the game client when no native build exists: accepts any command line and ends on its own.
const STAND_IN_SCRIPT = `#!/bin/sh
out=""
redact=0
for arg in "$@"; do
  if [ "$redact" = 1 ]; then arg="<redacted>"; redact=0; elif [ "$arg" = "-authToken" ]; then redact=1; fi
  out="$out $arg"
done
echo "Korva dev client started:$out"
sleep "\${KORVA_DEVGAME_SECONDS:-5}"
echo "match over"
`;

// Data files in chunk-size units, so the zip always spans several chunks.
const FILLER_FILES = [
  ["Korva_Data/resources.assets", 2],
  ["Korva_Data/sharedassets0.assets", 1.5],
  ["Korva_Data/level0", 0.25],
] as const;

/** Bytes that do not compress, the same for every build so digests only change with the game binary. */
function filler(name: string, size: number): Buffer {
  const out = Buffer.alloc(size);
  let block = crypto.createHash("sha256").update(name).digest();
  for (let offset = 0; offset < size; offset += block.length) {
    block.copy(out, offset);
    block = crypto.createHash("sha256").update(block).digest();
  }
  return out;
}

function describe(file: string): BuiltFile {
  const bytes = fs.readFileSync(file);
  return { name: path.basename(file), sha256: crypto.createHash("sha256").update(bytes).digest("hex"), size: bytes.length };
}

async function writeArchive(target: string, format: "zip" | "tar", entries: { name: string; data: Buffer; mode: number }[]): Promise<void> {
  const archive = format === "zip" ? archiver("zip", { zlib: { level: 6 } }) : archiver("tar", { gzip: true, gzipOptions: { level: 6 } });
  const output = fs.createWriteStream(target);
  const done = new Promise<void>((resolve, reject) => {
    output.on("close", resolve);
    output.on("error", reject);
    archive.on("error", reject);
  });
  archive.pipe(output);
  const date = new Date("2026-01-01T00:00:00Z");
  for (const e of entries) archive.append(e.data, { name: e.name, mode: e.mode, date });
  await archive.finalize();
  await done;
}

/**
 * Packs the game client with its data files as the release of `gameVersion`: a tar.gz and a zip,
 * the zip also split into chunks. Files land in `<dataDir>/releases/<version>/`.
 */
export async function buildRelease(opts: {
  dataDir: string;
  gameVersion: string;
  gameBinary: string;
  chunkSize: number;
  warn: (message: string) => void;
}): Promise<BuiltRelease> {
  const dir = path.join(opts.dataDir, "releases", opts.gameVersion);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(path.join(dir, "chunks"), { recursive: true });
  let binary: Buffer;
  let usedStandIn = false;
  if (fs.existsSync(opts.gameBinary) && fs.statSync(opts.gameBinary).isFile()) {
    binary = fs.readFileSync(opts.gameBinary);
  } else {
    opts.warn(`game client binary not found at ${opts.gameBinary}; the release carries a shell-script stand-in as Korva.exe`);
    binary = Buffer.from(STAND_IN_SCRIPT);
    usedStandIn = true;
  }
  const entries = [
    { name: "Korva.exe", data: binary, mode: 0o755 },
    { name: "Korva_Data/version.txt", data: Buffer.from(`${opts.gameVersion}\n`), mode: 0o644 },
    ...FILLER_FILES.map(([name, chunks]) => ({ name, data: filler(name, Math.round(chunks * opts.chunkSize)), mode: 0o644 })),
  ];
  const base = `korva-${opts.gameVersion}-windows`;
  await writeArchive(path.join(dir, `${base}.zip`), "zip", entries);
  await writeArchive(path.join(dir, `${base}.tar.gz`), "tar", entries);

  const zipBytes = fs.readFileSync(path.join(dir, `${base}.zip`));
  const chunks: (BuiltFile & { index: number })[] = [];
  for (let index = 0, offset = 0; offset < zipBytes.length; index++, offset += opts.chunkSize) {
    const name = `${base}.zip.part${String(index).padStart(3, "0")}`;
    fs.writeFileSync(path.join(dir, "chunks", name), zipBytes.subarray(offset, offset + opts.chunkSize));
    chunks.push({ ...describe(path.join(dir, "chunks", name)), index });
  }
  return {
    gameVersion: opts.gameVersion,
    dir,
    zip: { ...describe(path.join(dir, `${base}.zip`)), chunks },
    tarGz: describe(path.join(dir, `${base}.tar.gz`)),
    usedStandIn,
  };
}

/** The manifest as clients see it; URLs point back at this service. */
export function manifestFor(release: BuiltRelease, origin: string, launcherVersion: string, primary: "zip" | "tar.gz", platform: string): ReleaseManifest {
  const files = `${origin}/api/releases/files/${encodeURIComponent(release.gameVersion)}`;
  const zip: ReleaseArtifact = {
    platform: "windows",
    kind: "game",
    url: `${files}/${release.zip.name}`,
    sha256: release.zip.sha256,
    archiveFormat: "zip",
    size: release.zip.size,
    chunks: release.zip.chunks.map((c) => ({ index: c.index, url: `${files}/chunks/${c.name}`, sha256: c.sha256, size: c.size })),
  };
  const tarGz: ReleaseArtifact = {
    platform: "windows",
    kind: "game",
    url: `${files}/${release.tarGz.name}`,
    sha256: release.tarGz.sha256,
    archiveFormat: "tar.gz",
    size: release.tarGz.size,
  };
  return {
    gameVersion: release.gameVersion,
    launcherVersion,
    platform,
    artifacts: primary === "zip" ? [zip, tarGz] : [tarGz, zip],
  };
}
