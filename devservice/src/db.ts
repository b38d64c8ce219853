import fs from "node:fs";
import path from "node:path";
import Database from "better-sqlite3";

export type Db = Database.Database;

// Each entry runs once, in order; user_version records how far a data folder got.
const MIGRATIONS: string[] = [
  `
  CREATE TABLE users (
    id TEXT PRIMARY KEY,
    email TEXT UNIQUE COLLATE NOCASE,
    display_name TEXT NOT NULL,
    password_hash TEXT,
    auth_providers TEXT NOT NULL DEFAULT '[]',
    steam_id TEXT UNIQUE,
    soft_currency INTEGER NOT NULL DEFAULT 0,
    tutorial_dismissed INTEGER NOT NULL DEFAULT 0,
    tutorial_completed INTEGER NOT NULL DEFAULT 0,
    games_played INTEGER NOT NULL DEFAULT 0,
    games_won INTEGER NOT NULL DEFAULT 0,
    presence TEXT NOT NULL DEFAULT 'offline',
    is_bot INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
  );
  CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id),
    created_at TEXT NOT NULL
  );
  CREATE TABLE email_verifications (
    id TEXT PRIMARY KEY,
    email TEXT NOT NULL COLLATE NOCASE,
    display_name TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    code_hash TEXT NOT NULL,
    expires_at TEXT NOT NULL
  );
  CREATE TABLE steam_attempts (
    id TEXT PRIMARY KEY,
    status TEXT NOT NULL,
    user_id TEXT REFERENCES users(id),
    created_at TEXT NOT NULL,
    expires_at TEXT NOT NULL
  );
  CREATE TABLE factions (
    id TEXT PRIMARY KEY,
    idx INTEGER NOT NULL UNIQUE,
    name TEXT NOT NULL,
    description TEXT NOT NULL,
    included INTEGER NOT NULL,
    free_rotation INTEGER NOT NULL,
    purchasable INTEGER NOT NULL,
    soft_price INTEGER NOT NULL
  );
  CREATE TABLE owned_factions (
    user_id TEXT NOT NULL REFERENCES users(id),
    faction_id TEXT NOT NULL REFERENCES factions(id),
    source TEXT NOT NULL,
    acquired_at TEXT NOT NULL,
    PRIMARY KEY (user_id, faction_id)
  );
  CREATE TABLE quests (
    id TEXT PRIMARY KEY,
    position INTEGER NOT NULL,
    title TEXT NOT NULL,
    description TEXT NOT NULL,
    kind TEXT NOT NULL,
    target INTEGER NOT NULL,
    reward INTEGER NOT NULL
  );
  CREATE TABLE quest_progress (
    user_id TEXT NOT NULL REFERENCES users(id),
    quest_id TEXT NOT NULL REFERENCES quests(id),
    current INTEGER NOT NULL DEFAULT 0,
    completed_at TEXT,
    rewarded_at TEXT,
    PRIMARY KEY (user_id, quest_id)
  );
  CREATE TABLE ratings (
    user_id TEXT NOT NULL REFERENCES users(id),
    queue_id TEXT NOT NULL,
    elo REAL NOT NULL,
    adjusted_elo REAL NOT NULL,
    last_delta REAL,
    last_adjusted_delta REAL,
    wins INTEGER NOT NULL DEFAULT 0,
    losses INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (user_id, queue_id)
  );
  CREATE TABLE friendships (
    id TEXT PRIMARY KEY,
    requester_id TEXT NOT NULL REFERENCES users(id),
    addressee_id TEXT NOT NULL REFERENCES users(id),
    status TEXT NOT NULL,
    created_at TEXT NOT NULL
  );
  CREATE TABLE chat_threads (
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    title TEXT NOT NULL,
    lobby_id TEXT,
    created_at TEXT NOT NULL
  );
  CREATE TABLE chat_members (
    thread_id TEXT NOT NULL REFERENCES chat_threads(id),
    user_id TEXT NOT NULL REFERENCES users(id),
    PRIMARY KEY (thread_id, user_id)
  );
  CREATE TABLE chat_messages (
    id TEXT PRIMARY KEY,
    seq INTEGER NOT NULL,
    thread_id TEXT NOT NULL REFERENCES chat_threads(id),
    sender_id TEXT NOT NULL REFERENCES users(id),
    body TEXT NOT NULL,
    created_at TEXT NOT NULL
  );
  CREATE INDEX chat_messages_thread ON chat_messages(thread_id, seq);
  CREATE TABLE lobbies (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    size INTEGER NOT NULL,
    privacy TEXT NOT NULL,
    map_id TEXT NOT NULL,
    status TEXT NOT NULL,
    host_user_id TEXT NOT NULL REFERENCES users(id),
    match_id TEXT,
    created_at TEXT NOT NULL
  );
  CREATE TABLE lobby_members (
    lobby_id TEXT NOT NULL REFERENCES lobbies(id),
    user_id TEXT NOT NULL REFERENCES users(id),
    seq INTEGER NOT NULL,
    team INTEGER,
    slot INTEGER,
    faction_id TEXT,
    ready INTEGER NOT NULL DEFAULT 0,
    is_host INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (lobby_id, user_id)
  );
  CREATE TABLE matches (
    id TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    status TEXT NOT NULL,
    map_id TEXT NOT NULL,
    single_player_mode TEXT,
    rounds_to_win INTEGER,
    winner_team INTEGER,
    lobby_id TEXT,
    ranked_match_id TEXT,
    queue_id TEXT,
    report TEXT,
    created_at TEXT NOT NULL,
    completed_at TEXT
  );
  CREATE TABLE match_players (
    match_id TEXT NOT NULL REFERENCES matches(id),
    user_id TEXT NOT NULL,
    seq INTEGER NOT NULL,
    display_name TEXT NOT NULL,
    team INTEGER NOT NULL,
    faction_id TEXT NOT NULL,
    role TEXT NOT NULL,
    server_endpoint TEXT NOT NULL,
    match_factions TEXT NOT NULL,
    is_bot INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (match_id, user_id)
  );
  CREATE TABLE launch_tokens (
    token_hash TEXT PRIMARY KEY,
    match_id TEXT NOT NULL REFERENCES matches(id),
    user_id TEXT NOT NULL,
    created_at TEXT NOT NULL
  );
  CREATE TABLE ranked_tickets (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL UNIQUE REFERENCES users(id),
    queue_id TEXT NOT NULL,
    queued_at TEXT NOT NULL,
    average_elo REAL NOT NULL
  );
  CREATE TABLE ranked_matches (
    id TEXT PRIMARY KEY,
    queue_id TEXT NOT NULL,
    status TEXT NOT NULL,
    map_id TEXT NOT NULL,
    accept_expires_at TEXT NOT NULL,
    faction_select_expires_at TEXT NOT NULL,
    match_id TEXT,
    cancel_reason TEXT,
    created_at TEXT NOT NULL,
    ended_at TEXT
  );
  CREATE TABLE ranked_match_players (
    ranked_match_id TEXT NOT NULL REFERENCES ranked_matches(id),
    user_id TEXT NOT NULL,
    seq INTEGER NOT NULL,
    display_name TEXT NOT NULL,
    team INTEGER NOT NULL,
    is_bot INTEGER NOT NULL,
    elo REAL NOT NULL,
    accepted INTEGER NOT NULL DEFAULT 0,
    faction_id TEXT,
    PRIMARY KEY (ranked_match_id, user_id)
  );
  CREATE TABLE single_player_runs (
    id TEXT PRIMARY KEY,
    match_id TEXT NOT NULL UNIQUE REFERENCES matches(id),
    user_id TEXT NOT NULL REFERENCES users(id),
    mode TEXT NOT NULL,
    player_faction_id TEXT NOT NULL,
    enemy_faction_id TEXT,
    won INTEGER NOT NULL,
    furthest_round INTEGER NOT NULL,
    gold_spent INTEGER NOT NULL,
    final_gold INTEGER NOT NULL,
    duration_seconds REAL,
    final_score TEXT,
    rounds TEXT NOT NULL,
    purchases TEXT NOT NULL,
    map_id TEXT NOT NULL,
    completed_at TEXT NOT NULL
  );
  `,
  `
  ALTER TABLE email_verifications ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
  `,
  `
  ALTER TABLE sessions ADD COLUMN expires_at TEXT NOT NULL DEFAULT '';
  UPDATE sessions SET expires_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+30 days');
  CREATE INDEX sessions_expiry ON sessions(expires_at);
  `,
  `
  CREATE INDEX lobbies_open ON lobbies(status, created_at);
  CREATE INDEX lobbies_host ON lobbies(host_user_id, status);
  CREATE INDEX lobby_members_user ON lobby_members(user_id);
  CREATE INDEX matches_running ON matches(status, created_at);
  CREATE INDEX friendships_requester ON friendships(requester_id, addressee_id);
  CREATE INDEX friendships_addressee ON friendships(addressee_id, requester_id);
  `,
  `
  ALTER TABLE steam_attempts ADD COLUMN form_token TEXT;
  `,
  `
  CREATE INDEX launch_tokens_seat ON launch_tokens(match_id, user_id);
  ALTER TABLE single_player_runs ADD COLUMN paid INTEGER NOT NULL DEFAULT 1;
  CREATE INDEX single_player_runs_user ON single_player_runs(user_id, completed_at);
  `,
  `
  ALTER TABLE match_players ADD COLUMN crowns_earned INTEGER;
  ALTER TABLE match_players ADD COLUMN quest_rewards TEXT;
  ALTER TABLE match_players ADD COLUMN rating_delta REAL;
  ALTER TABLE match_players ADD COLUMN adjusted_rating_delta REAL;
  CREATE INDEX match_players_user ON match_players(user_id);
  CREATE INDEX matches_completed ON matches(completed_at, id);
  `,
  `
  ALTER TABLE match_players ADD COLUMN paid_at TEXT;
  CREATE INDEX match_players_paid ON match_players(user_id, paid_at);
  UPDATE match_players SET paid_at = (SELECT completed_at FROM matches WHERE matches.id = match_players.match_id)
    WHERE crowns_earned > 0;
  `,
  `
  CREATE INDEX chat_members_user ON chat_members(user_id, thread_id);
  `,
];

export function openDatabase(dataDir: string, reset: boolean): { db: Db; fresh: boolean } {
  fs.mkdirSync(dataDir, { recursive: true });
  const file = path.join(dataDir, "service.sqlite");
  if (reset) {
    for (const suffix of ["", "-wal", "-shm"]) fs.rmSync(file + suffix, { force: true });
  }
  const db = new Database(file);
  // Handlers prepare their SQL on every request; compiling each text once keeps the polled answers cheap.
  const prepare = db.prepare.bind(db);
  const statements = new Map<string, Database.Statement>();
  db.prepare = ((source: string) => {
    let statement = statements.get(source);
    if (!statement) statements.set(source, (statement = prepare(source)));
    return statement;
  }) as Db["prepare"];
  db.pragma("journal_mode = WAL");
  db.pragma("foreign_keys = ON");
  const version = db.pragma("user_version", { simple: true }) as number;
  for (let i = version; i < MIGRATIONS.length; i++) {
    db.transaction(() => {
      db.exec(MIGRATIONS[i]!);
      db.pragma(`user_version = ${i + 1}`);
    })();
  }
  return { db, fresh: version === 0 };
}
