import { z } from "zod";

/** A failure that becomes an answer with this status and {"error": message}. */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export const badRequest = (message: string) => new HttpError(400, message);
export const unauthorized = (message = "Sign in required") => new HttpError(401, message);
export const forbidden = (message: string) => new HttpError(403, message);
export const notFound = (message: string) => new HttpError(404, message);
export const conflict = (message: string) => new HttpError(409, message);

/** Validates outside input; the first problem becomes the 400's text. */
export function parse<T>(schema: z.ZodType<T>, value: unknown, what = "request body"): T {
  const result = schema.safeParse(value);
  if (result.success) return result.data;
  const issue = result.error.issues[0];
  const where = issue && issue.path.length > 0 ? `${issue.path.join(".")}: ` : "";
  throw badRequest(`Invalid ${what}: ${where}${issue?.message ?? "malformed"}`);
}

// Control characters (NUL among them) and the invisible marks that reorder or hide text.
const CONTROL = /\p{Cc}/u;
const BIDI = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/u;
const VISIBLE = /[^\p{Cf}\p{Z}\s]/u;

/** A name other players see: trimmed, 2 to 32 characters, printable, no direction overrides, something visible. */
export const displayNameSchema = z
  .string()
  .trim()
  .min(2, "must have at least 2 characters")
  .max(32, "must have at most 32 characters")
  .refine((name) => !CONTROL.test(name), "must not contain control characters")
  .refine((name) => !BIDI.test(name), "must not contain text-direction marks")
  .refine((name) => VISIBLE.test(name), "must contain visible characters");

/** Free text typed into a search box: one value, no control characters. */
export const searchTextSchema = z
  .string({ error: "must be given once, as text" })
  .refine((text) => !CONTROL.test(text), "must not contain control characters");
