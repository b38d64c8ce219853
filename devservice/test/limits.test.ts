// Abuse limits under real concurrency: bursts sent at once (Promise.all) from several loopback addresses,
// the service telling callers apart by the connection's address.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DEMO_PASSWORD, startTestService, type TestService } from "./harness.js";

let svc: TestService;
beforeAll(async () => {
  svc = await startTestService();
});
afterAll(async () => {
  await svc?.stop();
});

const signIn = (from: string, email: string, password: string) => svc.callFrom(from, "POST", "/auth/email/login", { body: { email, password } });
const tally = (statuses: number[]) => statuses.reduce<Record<number, number>>((t, s) => ((t[s] = (t[s] ?? 0) + 1), t), {});

describe("sign-in limit", () => {
  it("checks at most ten passwords of a 300-request burst from one address", async () => {
    const answers = await Promise.all(Array.from({ length: 300 }, (_, i) => signIn("127.0.0.2", "brann@korva.test", `wrong-${i}`)));
    const counts = tally(answers.map((a) => a.status));
    expect(counts).toEqual({ 401: 10, 429: 290 });
    const locked = await signIn("127.0.0.2", "brann@korva.test", DEMO_PASSWORD);
    expect(locked.status).toBe(429);
    expect(locked.body.error).toMatch(/^Too many failed sign-in attempts\. Try again in \d+ minutes\.$/);
  });

  it("does not let the right password through at the end of a burst of guesses", async () => {
    const guesses = Array.from({ length: 59 }, (_, i) => `wrong-${i}`);
    const answers = await Promise.all([...guesses, DEMO_PASSWORD].map((password) => signIn("127.0.0.3", "tovik@korva.test", password)));
    expect(answers.filter((a) => a.status === 200)).toEqual([]);
  });

  it("limits an account over many addresses, not per address", async () => {
    const addresses = Array.from({ length: 30 }, (_, i) => `127.0.1.${i + 1}`);
    const answers = await Promise.all(addresses.flatMap((from) => Array.from({ length: 10 }, (_, i) => signIn(from, "mira@korva.test", `wrong-${from}-${i}`))));
    expect(tally(answers.map((a) => a.status))[401]).toBe(10);
    expect((await signIn("127.0.2.1", "mira@korva.test", DEMO_PASSWORD)).status).toBe(429);
    // Other accounts from those addresses are not held back by it.
    expect((await signIn("127.0.1.1", "sela@korva.test", DEMO_PASSWORD)).status).toBe(200);
  });

  it("lets a player in after a few typos, and a right password leaves the count as it was", async () => {
    for (const password of ["korva-dem", "Korva-demo", "korva-demo "]) expect((await signIn("127.0.0.4", "ysolde@korva.test", password)).status).toBe(401);
    for (let i = 0; i < 20; i++) expect((await signIn("127.0.0.4", "ysolde@korva.test", DEMO_PASSWORD)).status).toBe(200);
    const rest = await Promise.all(Array.from({ length: 8 }, (_, i) => signIn("127.0.0.4", "ysolde@korva.test", `typo-${i}`)));
    expect(tally(rest.map((a) => a.status))).toEqual({ 401: 7, 429: 1 });
  });

  it("takes the caller's address from the connection, not from a forwarding header", async () => {
    const answers = await Promise.all(
      Array.from({ length: 60 }, (_, i) =>
        svc.call("POST", "/auth/email/login", { body: { email: `nobody-${i}@example.com`, password: "x" }, headers: { "x-forwarded-for": `10.0.0.${i}` } }),
      ),
    );
    expect(tally(answers.map((a) => a.status))).toEqual({ 401: 50, 429: 10 });
  });
});
