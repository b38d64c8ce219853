import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestService, type TestService } from "./harness.js";
import * as S from "@korva/contracts/schemas";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService({ chunkSize: 128 * 1024 });
});
afterAll(async () => {
  await svc?.stop();
});

const sha256 = (bytes: Buffer) => crypto.createHash("sha256").update(bytes).digest("hex");
const download = async (url: string) => {
  const response = await fetch(url);
  expect(response.status).toBe(200);
  return Buffer.from(await response.arrayBuffer());
};

describe("release manifest", () => {
  it("names Windows game archives whose bytes match their digests and unpack with Korva.exe on top", async () => {
    const manifest = S.ReleaseManifest.parse((await svc.call("GET", "/releases/latest?platform=linux")).body);
    expect(manifest).toMatchObject({ gameVersion: "0.2.0", launcherVersion: "0.1.15" });
    expect(manifest.artifacts.map((a) => [a.platform, a.kind, a.archiveFormat])).toEqual([
      ["windows", "game", "zip"],
      ["windows", "game", "tar.gz"],
    ]);
    const [zip, tarGz] = manifest.artifacts as [S.ReleaseArtifact, S.ReleaseArtifact];

    const chunks = [...zip.chunks!].sort((a, b) => a.index - b.index);
    expect(chunks.length).toBeGreaterThanOrEqual(3);
    const parts = await Promise.all(chunks.map((c) => download(c.url)));
    parts.forEach((part, i) => expect(sha256(part)).toBe(chunks[i]!.sha256));
    const joined = Buffer.concat(parts);
    expect(sha256(joined)).toBe(zip.sha256);
    expect(joined.equals(await download(zip.url))).toBe(true);

    const tarBytes = await download(tarGz.url);
    expect(sha256(tarBytes)).toBe(tarGz.sha256);

    const binary = fs.readFileSync(path.join(svc.dir, "Korva.exe"));
    for (const [name, bytes, unpack] of [
      ["game.zip", joined, (file: string, dir: string) => execFileSync("unzip", ["-q", file, "-d", dir])],
      ["game.tar.gz", tarBytes, (file: string, dir: string) => execFileSync("tar", ["-xzf", file, "-C", dir])],
    ] as const) {
      const dir = fs.mkdtempSync(path.join(svc.dir, "unpack-"));
      fs.writeFileSync(path.join(dir, name), bytes);
      const out = path.join(dir, "out");
      fs.mkdirSync(out);
      unpack(path.join(dir, name), out);
      expect(fs.readFileSync(path.join(out, "Korva.exe")).equals(binary)).toBe(true);
      expect(fs.statSync(path.join(out, "Korva.exe")).mode & 0o111).not.toBe(0);
      expect(fs.readFileSync(path.join(out, "Korva_Data", "version.txt"), "utf8")).toBe("0.2.0\n");
    }
  });

  it("serves ranges of the game files, unless If-Range names another version of the file", async () => {
    const manifest = S.ReleaseManifest.parse((await svc.call("GET", "/releases/latest")).body);
    const url = manifest.artifacts[0]!.url;
    const whole = await download(url);
    const first = await fetch(url);
    const etag = first.headers.get("etag")!;
    await first.arrayBuffer();
    expect(first.headers.get("accept-ranges")).toBe("bytes");

    const cases: [string, Record<string, string>, number, Buffer][] = [
      ["the rest", { range: "bytes=100-" }, 206, whole.subarray(100)],
      ["a span", { range: "bytes=10-19" }, 206, whole.subarray(10, 20)],
      ["the same version", { range: "bytes=100-", "if-range": etag }, 206, whole.subarray(100)],
      ["another version", { range: "bytes=100-", "if-range": '"other"' }, 200, whole],
      ["past the end", { range: `bytes=${whole.length}-` }, 416, Buffer.alloc(0)],
    ];
    for (const [label, headers, status, body] of cases) {
      const answer = await fetch(url, { headers });
      expect(answer.status, label).toBe(status);
      expect(Buffer.from(await answer.arrayBuffer()).equals(body), label).toBe(true);
    }
    const rest = await fetch(url, { headers: { range: "bytes=100-" } });
    await rest.arrayBuffer();
    expect(rest.headers.get("content-range")).toBe(`bytes 100-${whole.length - 1}/${whole.length}`);
  });

  it("serves only the release's own files", async () => {
    for (const url of ["/releases/files/0.2.0/..%2F..%2Fservice.sqlite", "/releases/files/0.1.0/korva-0.2.0-windows.zip", "/releases/files/0.2.0/nothing.zip"]) {
      expect((await svc.call("GET", url)).status).toBe(404);
    }
  });
});

describe("launcher updates", () => {
  it.each([
    ["0.1.15", 204],
    ["0.2.0", 204],
    ["0.1.14", 200],
    ["0.1.9", 200],
  ])("current version %s answers %i", async (current, status) => {
    const answer = await svc.call("GET", `/updates/launcher/linux-x86_64/${current}`);
    expect(answer.status).toBe(status);
  });

  it("offers a package whose signature minisign verifies with the development public key", async () => {
    const update = S.LauncherUpdate.parse((await svc.call("GET", "/updates/launcher/linux-x86_64/0.1.14")).body);
    expect(update.version).toBe("0.1.15");
    const dir = fs.mkdtempSync(path.join(svc.dir, "update-"));
    const file = path.join(dir, "package");
    fs.writeFileSync(file, await download(update.url));
    fs.writeFileSync(`${file}.minisig`, Buffer.from(update.signature, "base64"));
    const pub = path.join(svc.dir, "keys", "minisign.pub");
    execFileSync("minisign", ["-V", "-p", pub, "-m", file, "-x", `${file}.minisig`], { stdio: "pipe" });
    expect(fs.statSync(file).size).toBeGreaterThan(0);
    // The trusted comment binds the offered version to the package; the launcher refuses any other.
    expect(Buffer.from(update.signature, "base64").toString("utf8").split("\n")[2]).toBe(`trusted comment: korva launcher ${update.version}`);

    // A tampered package fails the same check.
    fs.appendFileSync(file, "echo tampered\n");
    expect(() => execFileSync("minisign", ["-V", "-p", pub, "-m", file, "-x", `${file}.minisig`], { stdio: "pipe" })).toThrow();
  });

  it("has no package for Windows launchers unless it was given an installer", async () => {
    const answer = await svc.call("GET", "/updates/launcher/windows-x86_64/0.1.14");
    expect(answer.status).toBe(503);
    expect((await svc.call("GET", "/updates/launcher/windows-x86_64/0.1.15")).status).toBe(204);
  });

  it("offers Windows launchers the given installer, signed, and other targets the script", async () => {
    const installer = path.join(svc.dir, "setup.exe");
    fs.writeFileSync(installer, Buffer.concat([Buffer.from("MZ"), crypto.randomBytes(4096)]));
    const withInstaller = await startTestService({ launcherInstaller: installer });
    try {
      const update = S.LauncherUpdate.parse((await withInstaller.call("GET", "/updates/launcher/windows-x86_64/0.1.14")).body);
      expect(update.url).toMatch(/\/korva-launcher-0\.1\.15-setup\.exe$/);
      const file = path.join(withInstaller.dir, "downloaded.exe");
      fs.writeFileSync(file, await download(update.url));
      expect(fs.readFileSync(file).equals(fs.readFileSync(installer))).toBe(true);
      fs.writeFileSync(`${file}.minisig`, Buffer.from(update.signature, "base64"));
      const pub = path.join(withInstaller.dir, "keys", "minisign.pub");
      execFileSync("minisign", ["-V", "-p", pub, "-m", file, "-x", `${file}.minisig`], { stdio: "pipe" });
      const linux = S.LauncherUpdate.parse((await withInstaller.call("GET", "/updates/launcher/linux-x86_64/0.1.14")).body);
      expect(linux.url).toMatch(/-update\.sh$/);
    } finally {
      await withInstaller.stop();
    }
  });

  it("refuses malformed targets and versions", async () => {
    expect((await svc.call("GET", "/updates/launcher/linux-x86_64/latest")).status).toBe(400);
    expect((await svc.call("GET", "/updates/launcher/a%20b/0.1.0")).status).toBe(400);
  });
});

describe("release without a game build", () => {
  it("packs an executable shell-script stand-in and warns", async () => {
    const { buildRelease } = await import("../src/releases.js");
    const warnings: string[] = [];
    const dataDir = fs.mkdtempSync(path.join(svc.dir, "standin-"));
    const release = await buildRelease({ dataDir, gameVersion: "9.9.9", gameBinary: path.join(dataDir, "missing.exe"), chunkSize: 16 * 1024, warn: (m) => warnings.push(m) });
    expect(release.usedStandIn).toBe(true);
    expect(warnings.join()).toMatch(/game client binary not found/);
    const out = path.join(dataDir, "out");
    fs.mkdirSync(out);
    execFileSync("tar", ["-xzf", path.join(release.dir, release.tarGz.name), "-C", out]);
    const stdout = execFileSync(path.join(out, "Korva.exe"), ["-client", "-authToken", "secret-token", "-team", "1"], { env: { ...process.env, KORVA_DEVGAME_SECONDS: "0" } }).toString();
    expect(stdout.split("\n")[0]).toBe("Korva dev client started: -client -authToken <redacted> -team 1");
  });
});
