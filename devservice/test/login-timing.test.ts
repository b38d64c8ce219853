// An unknown e-mail must cost a sign-in as much as a wrong password: both run the password hash.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

const hashing = vi.hoisted(() => ({ count: 0 }));
vi.mock("node:crypto", async (importOriginal) => {
  const real = await importOriginal<typeof import("node:crypto")>();
  const scrypt = ((...args: Parameters<typeof real.scrypt>) => {
    hashing.count++;
    return (real.scrypt as (...a: unknown[]) => void)(...args);
  }) as typeof real.scrypt;
  return { ...real, scrypt, default: { ...real, scrypt } };
});

const { startTestService } = await import("./harness.js");
let svc: Awaited<ReturnType<typeof startTestService>>;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.stop();
});

describe("sign-in timing", () => {
  it.each([
    ["a known account with a wrong password", "demo@korva.test"],
    ["an unknown e-mail", "nobody@example.com"],
    ["a Steam-only account without a password", "steam-only@example.com"],
  ])("hashes the password once for %s", async (_what, email) => {
    if (email.startsWith("steam-only")) svc.ctx.db.prepare("UPDATE users SET email = ?, password_hash = NULL WHERE id = 'user-tovik'").run(email);
    hashing.count = 0;
    const answer = await svc.call("POST", "/auth/email/login", { body: { email, password: "not-the-password" } });
    expect(answer.status).toBe(401);
    expect(answer.body.error).toBe("Wrong e-mail or password");
    expect(hashing.count).toBe(1);
  });
});
