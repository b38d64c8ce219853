import fs from "node:fs";
import path from "node:path";
import cors from "@fastify/cors";
import Fastify, { type FastifyInstance } from "fastify";
import type { LauncherUpdate, ReleaseManifest } from "@korva/contracts";
import type { Ctx, ServiceOptions } from "./context.js";
import { openDatabase } from "./db.js";
import { HttpError, badRequest, notFound } from "./errors.js";
import { BODY_LIMIT, MAX_JSON_DEPTH, jsonDepthExceeds } from "./limits.js";
import { closeAbandonedMatches } from "./matches.js";
import { buildRelease, manifestFor, type BuiltRelease } from "./releases.js";
import { registerAccountRoutes } from "./routes/accounts.js";
import { registerLobbyRoutes } from "./routes/lobbies.js";
import { registerMatchRoutes } from "./routes/matches.js";
import { registerRankedRoutes } from "./routes/ranked.js";
import { registerSocialRoutes } from "./routes/social.js";
import { seed } from "./seed.js";
import { buildLauncherPackage, type LauncherPackage } from "./updates.js";
import { Clock, VERSION_PATTERN, compareVersions } from "./util.js";

export interface RunningService {
  app: FastifyInstance;
  ctx: Ctx;
  /** Base URL of the API, e.g. http://127.0.0.1:8790/api */
  apiUrl: string;
  release: BuiltRelease;
  launcherPackage: LauncherPackage;
  /** The installer Windows launchers are offered, when the service was given one. */
  windowsLauncherPackage: LauncherPackage | null;
  close(): Promise<void>;
}

const LOCAL_ORIGIN = /^http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?$/;

export function originAllowed(origin: string, options: Pick<ServiceOptions, "allowedOrigins" | "devOrigins">): boolean {
  return options.allowedOrigins.includes(origin) || (options.devOrigins && LOCAL_ORIGIN.test(origin));
}

export async function startService(options: ServiceOptions): Promise<RunningService> {
  const warn = (message: string) => console.warn(`devservice: warning: ${message}`);
  const clock = new Clock();
  const { db, fresh } = openDatabase(options.dataDir, options.reset);
  if (fresh) await seed(db, clock, options.demoPassword);

  let origin = options.publicUrl ?? `http://127.0.0.1:${options.port}`;
  const ctx: Ctx = { db, clock, options, origin: () => origin };

  const app = Fastify({ logger: options.quiet ? false : { level: "info" }, bodyLimit: BODY_LIMIT });

  // The interface sends content-type JSON on every request, also on bodiless POSTs and DELETEs.
  const jsonParser = app.getDefaultJsonParser("error", "error");
  app.removeContentTypeParser("application/json");
  app.addContentTypeParser("application/json", { parseAs: "string" }, (request, body, done) => {
    const text = String(body);
    if (text.trim() === "") return done(null, undefined);
    // Checked before parsing: deep nesting is what makes a parse slow, and no request needs it.
    if (jsonDepthExceeds(text, MAX_JSON_DEPTH)) return done(badRequest(`Request body nests deeper than ${MAX_JSON_DEPTH} levels`), undefined);
    jsonParser(request, text, (error, value) => (error ? done(badRequest(`Request body is not valid JSON: ${error.message}`), undefined) : done(null, value)));
  });
  app.addContentTypeParser("application/x-www-form-urlencoded", { parseAs: "string" }, (_request, body, done) => {
    done(null, Object.fromEntries(new URLSearchParams(String(body))));
  });

  await app.register(cors, {
    origin: (requestOrigin, callback) => callback(null, requestOrigin === undefined || originAllowed(requestOrigin, options)),
    methods: ["GET", "POST", "PATCH", "DELETE", "OPTIONS"],
    allowedHeaders: ["content-type", "authorization"],
    maxAge: 600,
  });

  app.setErrorHandler((error, request, reply) => {
    if (error instanceof HttpError) return reply.status(error.status).send({ error: error.message });
    const status = (error as { statusCode?: number }).statusCode;
    if (status && status >= 400 && status < 500) return reply.status(status).send({ error: error instanceof Error ? error.message : String(error) });
    request.log.error(error);
    return reply.status(500).send({ error: "Internal service error" });
  });
  app.setNotFoundHandler((request, reply) => reply.status(404).send({ error: `No such endpoint: ${request.method} ${request.url.split("?")[0]}` }));

  const release = await buildRelease({
    dataDir: options.dataDir,
    gameVersion: options.gameVersion,
    gameBinary: options.gameBinary,
    chunkSize: options.chunkSize,
    warn,
  });
  const launcherPackage = buildLauncherPackage({ dataDir: options.dataDir, version: options.launcherVersion, keysDir: options.keysDir, warn });
  // Windows launchers replace themselves with the installer; other targets get the script.
  const windowsLauncherPackage = options.launcherInstaller
    ? buildLauncherPackage({ dataDir: options.dataDir, version: options.launcherVersion, keysDir: options.keysDir, warn, installer: options.launcherInstaller })
    : null;
  const launcherPackageFor = (target: string) => (target.startsWith("windows-") ? windowsLauncherPackage : launcherPackage);

  // Runs before every answer, so nobody sees a match whose game vanished as still running.
  app.addHook("preHandler", async () => closeAbandonedMatches(ctx));

  await app.register(
    async (api) => {
      registerAccountRoutes(api, ctx);
      registerSocialRoutes(api, ctx);
      registerLobbyRoutes(api, ctx);
      registerMatchRoutes(api, ctx);
      registerRankedRoutes(api, ctx);

      api.get<{ Querystring: { platform?: string } }>("/releases/latest", async (request): Promise<ReleaseManifest> => {
        const platform = request.query.platform ?? "windows";
        if (!/^[a-z0-9_-]{1,32}$/i.test(platform)) throw badRequest("Invalid platform");
        // Every platform gets the Windows game build: that is what the launcher installs everywhere.
        return manifestFor(release, origin, options.launcherVersion, options.primaryFormat, platform);
      });

      const FILE_NAME = /^[A-Za-z0-9._-]+$/;
      // Files with ranges, so an interrupted download continues: "bytes=N-" or "bytes=N-M", honoured
      // unless If-Range names another version of the file than its ETag or Last-Modified.
      const sendFile = (file: string, request: import("fastify").FastifyRequest, reply: import("fastify").FastifyReply) => {
        const stat = fs.statSync(file, { throwIfNoEntry: false });
        if (!stat?.isFile()) throw notFound("No such file");
        const etag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
        const lastModified = stat.mtime.toUTCString();
        reply.header("content-type", "application/octet-stream");
        reply.header("accept-ranges", "bytes");
        reply.header("etag", etag);
        reply.header("last-modified", lastModified);
        const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range ?? "");
        const ifRange = request.headers["if-range"];
        if (range && (ifRange === undefined || ifRange === etag || ifRange === lastModified)) {
          const start = Number(range[1]);
          const end = range[2] ? Math.min(Number(range[2]), stat.size - 1) : stat.size - 1;
          if (start >= stat.size || start > end) {
            reply.code(416).header("content-range", `bytes */${stat.size}`);
            return reply.send();
          }
          reply.code(206).header("content-range", `bytes ${start}-${end}/${stat.size}`);
          reply.header("content-length", end - start + 1);
          return reply.send(fs.createReadStream(file, { start, end }));
        }
        reply.header("content-length", stat.size);
        return reply.send(fs.createReadStream(file));
      };
      api.get<{ Params: { version: string; name: string } }>("/releases/files/:version/:name", async (request, reply) => {
        const { version, name } = request.params;
        if (version !== release.gameVersion || !FILE_NAME.test(name) || name.startsWith(".")) throw notFound("No such file");
        return sendFile(path.join(release.dir, name), request, reply);
      });
      api.get<{ Params: { version: string; name: string } }>("/releases/files/:version/chunks/:name", async (request, reply) => {
        const { version, name } = request.params;
        if (version !== release.gameVersion || !FILE_NAME.test(name) || name.startsWith(".")) throw notFound("No such file");
        return sendFile(path.join(release.dir, "chunks", name), request, reply);
      });

      api.get<{ Params: { target: string; current: string } }>("/updates/launcher/:target/:current", async (request, reply) => {
        const { target, current } = request.params;
        if (!/^[A-Za-z0-9_-]{1,64}$/.test(target)) throw badRequest("Invalid update target");
        if (!VERSION_PATTERN.test(current)) throw badRequest("Invalid launcher version");
        if (compareVersions(current, options.launcherVersion) >= 0) return reply.status(204).send();
        const offered = launcherPackageFor(target);
        if (!offered) throw new HttpError(503, "This service has no Windows launcher installer; start it with --launcher-installer");
        if (!offered.signature) throw new HttpError(503, "Launcher updates are not signed on this service; run scripts/dev-keys.sh");
        const answer: LauncherUpdate = {
          version: offered.version,
          notes: `Development build ${offered.version} of the Korva launcher.`,
          pub_date: new Date(fs.statSync(offered.file).mtimeMs).toISOString(),
          url: `${origin}/api/updates/files/${offered.name}`,
          signature: offered.signature,
        };
        return answer;
      });
      api.get<{ Params: { name: string } }>("/updates/files/:name", async (request, reply) => {
        const wanted = [launcherPackage, windowsLauncherPackage].find((p) => p?.name === request.params.name);
        if (!wanted) throw notFound("No such file");
        return sendFile(wanted.file, request, reply);
      });
    },
    { prefix: "/api" },
  );

  const address = await app.listen({ host: "127.0.0.1", port: options.port });
  if (!options.publicUrl) origin = address.replace("localhost", "127.0.0.1");
  return {
    app,
    ctx,
    apiUrl: `${origin}/api`,
    release,
    launcherPackage,
    windowsLauncherPackage,
    async close() {
      await app.close();
      db.close();
    },
  };
}
