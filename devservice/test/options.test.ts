import path from "node:path";
import { describe, expect, it } from "vitest";
import { originAllowed } from "../src/app.js";
import { REPO_ROOT, parseOptions } from "../src/options.js";

describe("command line", () => {
  it("defaults to port 8790, the repository's data folder and game build, and the launcher's own version", () => {
    const o = parseOptions([], {});
    expect(o).toMatchObject({ port: 8790, launcherVersion: "0.1.14", primaryFormat: "zip", devOrigins: true, demoPassword: "korva-demo" });
    expect(o.dataDir).toBe(path.join(REPO_ROOT, ".devservice-data"));
    expect(o.gameBinary).toBe(path.join(REPO_ROOT, "build", "Korva.exe"));
    expect(o.allowedOrigins).toEqual(["korva://app"]);
  });

  it("reads relative paths from the folder npm was started in", () => {
    const o = parseOptions(["--data", "svc", "--game-binary", "out/Korva.exe"], { INIT_CWD: "/somewhere" });
    expect(o.dataDir).toBe("/somewhere/svc");
    expect(o.gameBinary).toBe("/somewhere/out/Korva.exe");
  });

  it("adds origins from the environment and the command line", () => {
    const o = parseOptions(["--allow-origin", "https://a.example", "--allow-origin", "tauri://x", "--no-dev-origins"], { KORVA_ALLOWED_ORIGINS: " https://b.example, ,http://c.example:81" });
    expect(o.allowedOrigins).toEqual(["korva://app", "https://b.example", "http://c.example:81", "https://a.example", "tauri://x"]);
    expect(originAllowed("https://b.example", o)).toBe(true);
    expect(originAllowed("http://127.0.0.1:5173", o)).toBe(false);
  });

  it.each([
    [["--port", "70000"], /--port/],
    [["--port", "http"], /--port/],
    [["--launcher-version", "next"], /--launcher-version/],
    [["--primary-format", "rar"], /--primary-format/],
    [["--chunk-size", "10"], /--chunk-size/],
    [["--bogus"], /bogus/],
  ])("refuses %j", (argv, message) => {
    expect(() => parseOptions(argv, {})).toThrow(message);
  });
});
