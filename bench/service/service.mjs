// What the service benchmarks share: the stand-in service started on a free port, and one request helper.
import { spawn } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const PASSWORD = "korva-demo";

/**
 * The service in a node process of its own (no tsx wrapper process), so its CPU time and memory can be read;
 * `root` is the checkout whose service runs (another version's, to compare), `extra` more options.
 */
export function startService(dataDir, { root = ROOT, extra = [] } = {}) {
  const args = ["--import", "tsx", "devservice/src/main.ts", "--port", "0", "--data", dataDir, "--reset", "--quiet", "--keys-dir", path.join(dataDir, "no-keys"), ...extra];
  const child = spawn(process.execPath, args, {
    cwd: root,
    env: { ...process.env, INIT_CWD: root, KORVA_DEMO_PASSWORD: PASSWORD },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors += chunk));
  return new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const found = /service on (http:\/\/\S+\/api)/.exec(out);
      if (found) resolve({ child, api: found[1] });
    });
    child.on("exit", (code) => reject(new Error(`service ended (${code}) before listening:\n${errors}`)));
  });
}

/** One JSON request; the answer's status, text, parsed body and size, whatever the status. */
export async function request(api, method, url, { token, body } = {}) {
  const headers = { "content-type": "application/json" };
  if (token) headers.authorization = `Bearer ${token}`;
  const response = await fetch(api + url, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  return { status: response.status, ok: response.ok, text, body: text ? JSON.parse(text) : null, bytes: Buffer.byteLength(text) };
}
