// The thread list is paged and bounded: strangers who write cannot grow what every poll carries.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { CHAT_PREVIEW_LENGTH, CHAT_THREADS_PAGE } from "@korva/contracts/schemas";
import * as S from "@korva/contracts/schemas";
import { issueSession } from "../src/routes/accounts.js";
import { startTestService, type TestService } from "./harness.js";

let svc: TestService;
let demo: string;
const STRANGERS = 2 * CHAT_THREADS_PAGE + 5;
beforeAll(async () => {
  svc = await startTestService();
  demo = await svc.login("demo@korva.test");
  // Accounts made straight in the database: registration is limited per address, which is not under test here.
  const insert = svc.ctx.db.prepare("INSERT INTO users (id, email, display_name, auth_providers, created_at) VALUES (?, ?, ?, '[\"email\"]', ?)");
  for (let i = 0; i < STRANGERS; i++) {
    insert.run(`user-stranger-${i}`, `stranger-${i}@example.com`, `Stranger ${i}`, svc.ctx.clock.iso());
    const token = issueSession(svc.ctx, `user-stranger-${i}`);
    const thread = (await svc.call("POST", "/chat/threads/dm", { token, body: { userId: "user-demo" } })).body;
    await svc.call("POST", `/chat/threads/${thread.id}/messages`, { token, body: { body: `${"x".repeat(400)} from ${i}` } });
  }
});
afterAll(async () => {
  await svc?.stop();
});

const page = async (query: string) => {
  const answer = await svc.call("GET", `/chat/threads${query}`, { token: demo });
  expect(answer.status).toBe(200);
  return (answer.body as unknown[]).map((t) => S.ChatThread.parse(t));
};

describe("the thread list", () => {
  it("answers one bounded page, global first and the newest direct message next", async () => {
    const first = await page("");
    expect(first).toHaveLength(CHAT_THREADS_PAGE);
    expect(first[0]!.type).toBe("global");
    const dms = first.filter((t) => t.type === "dm");
    expect(dms[0]!.title).toBe(`Stranger ${STRANGERS - 1}`);
    // Previews carry the start of a message, cut with "…".
    expect([...dms[0]!.lastMessage!.body]).toHaveLength(CHAT_PREVIEW_LENGTH);
    expect(dms[0]!.lastMessage!.body.endsWith("…")).toBe(true);
  });

  it("walks every thread once, in order, with the last id of each page as the cursor", async () => {
    const seen: string[] = [];
    let current = await page("?limit=7");
    while (current.length > 0) {
      expect(current.length).toBeLessThanOrEqual(7);
      seen.push(...current.map((t) => t.id));
      current = await page(`?limit=7&before=${encodeURIComponent(current.at(-1)!.id)}`);
    }
    expect(new Set(seen).size).toBe(seen.length);
    expect(seen.filter((id) => id.includes("user-stranger-"))).toHaveLength(STRANGERS);
    expect(seen.slice(0, CHAT_THREADS_PAGE)).toEqual((await page("")).map((t) => t.id));
  });

  it.each([
    ["?limit=0", /^Invalid query: limit: /],
    [`?limit=${CHAT_THREADS_PAGE + 1}`, /^Invalid query: limit: /],
    ["?before=dm-someone-else", "Invalid query: before: not one of your threads"],
  ])("%s answers 400", async (query, error) => {
    const answer = await svc.call("GET", `/chat/threads${query}`, { token: demo });
    expect(answer.status).toBe(400);
    expect(answer.body.error).toMatch(error);
  });
});
