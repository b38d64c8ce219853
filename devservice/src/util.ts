import crypto from "node:crypto";
import { promisify } from "node:util";

const scrypt = promisify(crypto.scrypt) as (password: string, salt: Buffer, keylen: number, options: crypto.ScryptOptions) => Promise<Buffer>;

export const newId = (prefix: string) => `${prefix}_${crypto.randomBytes(9).toString("base64url")}`;
export const newSecret = () => crypto.randomBytes(32).toString("base64url");
export const sha256Hex = (text: string | Buffer) => crypto.createHash("sha256").update(text).digest("hex");

/** The service clock; tests move it through the injected offset rather than sleeping. */
export class Clock {
  private offsetMs = 0;
  now(): number {
    return Date.now() + this.offsetMs;
  }
  iso(offsetMs = 0): string {
    return new Date(this.now() + offsetMs).toISOString();
  }
  advance(ms: number): void {
    this.offsetMs += ms;
  }
}

const SCRYPT = { N: 16384, r: 8, p: 1 };

export async function hashPassword(password: string): Promise<string> {
  const salt = crypto.randomBytes(16);
  const key = await scrypt(password, salt, 32, SCRYPT);
  return `scrypt$${SCRYPT.N}$${SCRYPT.r}$${SCRYPT.p}$${salt.toString("base64")}$${key.toString("base64")}`;
}

// Made once at start-up, so even the first unknown e-mail costs one hash like any other.
const dummyHash: Promise<string> = hashPassword(crypto.randomBytes(16).toString("base64"));

/**
 * Checks a sign-in's password. Without an account or a password to check against, it hashes against
 * a fixed stand-in and answers false, so an unknown e-mail takes as long as a wrong password.
 */
export async function checkPassword(password: string, stored: string | null | undefined): Promise<boolean> {
  if (stored) return verifyPassword(password, stored);
  await verifyPassword(password, await dummyHash);
  return false;
}

export async function verifyPassword(password: string, stored: string | null): Promise<boolean> {
  if (!stored) return false;
  const [scheme, n, r, p, salt, key] = stored.split("$");
  if (scheme !== "scrypt" || !salt || !key) return false;
  const expected = Buffer.from(key, "base64");
  const actual = await scrypt(password, Buffer.from(salt, "base64"), expected.length, { N: Number(n), r: Number(r), p: Number(p) });
  return crypto.timingSafeEqual(actual, expected);
}

/** Numeric dotted versions compared part by part; a missing part counts 0. */
export function compareVersions(a: string, b: string): number {
  const pa = a.split(".").map(Number);
  const pb = b.split(".").map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return Math.sign(d);
  }
  return 0;
}

export const VERSION_PATTERN = /^\d+(\.\d+){0,3}$/;

export const escapeHtml = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);
