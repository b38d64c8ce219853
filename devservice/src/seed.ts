import { DefaultFactions } from "@korva/contracts";
import type { Db } from "./db.js";
import { hashPassword, type Clock } from "./util.js";

export const GLOBAL_THREAD_ID = "global";
export const DEMO_EMAIL = "demo@korva.test";

// Which factions come with the game, which rotate free and what the rest cost.
const FACTION_ACCESS: Record<string, { included: boolean; free: boolean; purchasable: boolean; price: number }> = {
  undead: { included: true, free: false, purchasable: false, price: 0 },
  barbarians: { included: false, free: false, purchasable: true, price: 500 },
  "high-elves": { included: true, free: false, purchasable: false, price: 0 },
  "night-elves": { included: false, free: false, purchasable: true, price: 750 },
  "western-kingdoms": { included: true, free: false, purchasable: false, price: 0 },
  dwarves: { included: false, free: false, purchasable: true, price: 600 },
  orcs: { included: false, free: true, purchasable: true, price: 600 },
  "undead-alt": { included: false, free: false, purchasable: true, price: 300 },
  "wood-elves": { included: false, free: false, purchasable: true, price: 800 },
  tidescale: { included: false, free: true, purchasable: true, price: 1200 },
};

export const QUESTS = [
  { id: "first-match", title: "First Deployment", description: "Finish any match.", kind: "matches_played", target: 1, reward: 50 },
  { id: "five-matches", title: "Seasoned Commander", description: "Finish five matches.", kind: "matches_played", target: 5, reward: 150 },
  { id: "first-win", title: "First Victory", description: "Win a match.", kind: "matches_won", target: 1, reward: 100 },
  { id: "bootcamp", title: "Bootcamp Graduate", description: "Win the Bootcamp lesson.", kind: "tutorial_won", target: 1, reward: 75 },
  { id: "ranked-debut", title: "Ranked Debut", description: "Finish a ranked match.", kind: "ranked_played", target: 1, reward: 100 },
] as const;

interface SeedPlayer {
  id: string;
  email: string;
  name: string;
  crowns: number;
  games: number;
  wins: number;
  presence: string;
  providers: string[];
  owned: string[];
  ratings: [queue: string, elo: number, wins: number, losses: number, tier: string][];
}

const PLAYERS: SeedPlayer[] = [
  { id: "user-demo", email: DEMO_EMAIL, name: "Demo Commander", crowns: 900, games: 4, wins: 2, presence: "online", providers: ["email"], owned: ["dwarves"], ratings: [["ranked_1v1_solo", 1042, 6, 4, "Silver"]] },
  { id: "user-mira", email: "mira@korva.test", name: "Mira", crowns: 1500, games: 40, wins: 24, presence: "in_lobby", providers: ["email", "steam"], owned: ["dwarves", "tidescale", "barbarians"], ratings: [["ranked_1v1_solo", 1311, 30, 18, "Gold"], ["ranked_3v3_solo", 1250, 12, 9, "Gold"]] },
  { id: "user-tovik", email: "tovik@korva.test", name: "Tovik", crowns: 600, games: 22, wins: 10, presence: "online", providers: ["steam"], owned: ["tidescale"], ratings: [["ranked_1v1_solo", 1188, 14, 12, "Silver"], ["ranked_3v3_team", 1205, 8, 6, "Silver"]] },
  { id: "user-sela", email: "sela@korva.test", name: "Sela", crowns: 300, games: 15, wins: 9, presence: "in_match", providers: ["email"], owned: ["night-elves"], ratings: [["ranked_1v1_solo", 1120, 9, 6, "Silver"]] },
  { id: "user-brann", email: "brann@korva.test", name: "Brann Ironhand", crowns: 200, games: 8, wins: 3, presence: "offline", providers: [], owned: [], ratings: [["ranked_3v3_solo", 980, 3, 5, "Bronze"]] },
  { id: "user-ysolde", email: "ysolde@korva.test", name: "Ysolde", crowns: 1200, games: 31, wins: 19, presence: "offline", providers: ["email"], owned: ["wood-elves", "dwarves"], ratings: [["ranked_1v1_solo", 1402, 25, 11, "Platinum"], ["ranked_3v3_team", 1360, 10, 4, "Gold"]] },
];

/** Fills a fresh database: factions, quests, players, friendships, chat and open lobbies. */
export async function seed(db: Db, clock: Clock, demoPassword: string): Promise<void> {
  const passwordHash = await hashPassword(demoPassword);
  const now = clock.iso();
  const insert = db.transaction(() => {
    const faction = db.prepare(
      "INSERT INTO factions (id, idx, name, description, included, free_rotation, purchasable, soft_price) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
    );
    for (const f of DefaultFactions) {
      const a = FACTION_ACCESS[f.id]!;
      faction.run(f.id, f.index, f.name, f.description, +a.included, +a.free, +a.purchasable, a.price);
    }
    const quest = db.prepare("INSERT INTO quests (id, position, title, description, kind, target, reward) VALUES (?, ?, ?, ?, ?, ?, ?)");
    QUESTS.forEach((q, i) => quest.run(q.id, i, q.title, q.description, q.kind, q.target, q.reward));

    const user = db.prepare(
      `INSERT INTO users (id, email, display_name, password_hash, auth_providers, soft_currency, games_played, games_won, presence, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    const own = db.prepare("INSERT INTO owned_factions (user_id, faction_id, source, acquired_at) VALUES (?, ?, 'seed', ?)");
    const rating = db.prepare(
      "INSERT INTO ratings (user_id, queue_id, elo, adjusted_elo, last_delta, last_adjusted_delta, wins, losses) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
    );
    const progress = db.prepare("INSERT INTO quest_progress (user_id, quest_id, current, completed_at, rewarded_at) VALUES (?, ?, ?, ?, ?)");
    for (const p of PLAYERS) {
      user.run(p.id, p.email, p.name, passwordHash, JSON.stringify(p.providers), p.crowns, p.games, p.wins, p.presence, now);
      for (const f of p.owned) own.run(p.id, f, now);
      for (const [queue, elo, wins, losses] of p.ratings) rating.run(p.id, queue, elo, elo - 12, 14, 11, wins, losses);
      for (const q of QUESTS) {
        const current = q.kind === "matches_played" ? p.games : q.kind === "matches_won" ? p.wins : 0;
        const done = current >= q.target;
        progress.run(p.id, q.id, Math.min(current, q.target), done ? now : null, done ? now : null);
      }
    }
    db.prepare("UPDATE users SET tutorial_completed = 1 WHERE id <> 'user-demo'").run();

    const friendship = db.prepare("INSERT INTO friendships (id, requester_id, addressee_id, status, created_at) VALUES (?, ?, ?, ?, ?)");
    friendship.run("friend-demo-mira", "user-demo", "user-mira", "accepted", now);
    friendship.run("friend-tovik-demo", "user-tovik", "user-demo", "pending", now);
    friendship.run("friend-demo-sela", "user-demo", "user-sela", "pending", now);
    friendship.run("friend-mira-ysolde", "user-mira", "user-ysolde", "accepted", now);

    db.prepare("INSERT INTO chat_threads (id, type, title, lobby_id, created_at) VALUES (?, 'global', 'Global', NULL, ?)").run(GLOBAL_THREAD_ID, now);
    const message = db.prepare("INSERT INTO chat_messages (id, seq, thread_id, sender_id, body, created_at) VALUES (?, ?, ?, ?, ?, ?)");
    const lines: [string, string][] = [
      ["user-mira", "Anyone up for a Stone Crossing duel tonight?"],
      ["user-tovik", "Scrims lobby is open, need two more for 3v3."],
      ["user-ysolde", "Wood Elves longbows are busted after the patch, just saying."],
    ];
    lines.forEach(([sender, body], i) => message.run(`msg-seed-${i}`, i + 1, GLOBAL_THREAD_ID, sender, body, clock.iso((i - lines.length) * 60_000)));

    const lobby = db.prepare(
      "INSERT INTO lobbies (id, name, size, privacy, map_id, status, host_user_id, created_at) VALUES (?, ?, ?, ?, ?, 'forming', ?, ?)",
    );
    const member = db.prepare(
      "INSERT INTO lobby_members (lobby_id, user_id, seq, team, slot, faction_id, ready, is_host) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
    );
    const thread = db.prepare("INSERT INTO chat_threads (id, type, title, lobby_id, created_at) VALUES (?, 'lobby', ?, ?, ?)");
    const threadMember = db.prepare("INSERT INTO chat_members (thread_id, user_id) VALUES (?, ?)");
    lobby.run("lobby-scrims", "Evening scrims", 3, "public", "forest-basin", "user-tovik", clock.iso(-600_000));
    member.run("lobby-scrims", "user-tovik", 1, 0, 0, "tidescale", 0, 1);
    member.run("lobby-scrims", "user-brann", 2, 1, 0, "dwarves", 1, 0);
    thread.run("lobby-lobby-scrims", "Evening scrims", "lobby-scrims", now);
    threadMember.run("lobby-lobby-scrims", "user-tovik");
    threadMember.run("lobby-lobby-scrims", "user-brann");
    lobby.run("lobby-duel", "Stone Crossing duel", 1, "public", "stone-crossing", "user-mira", clock.iso(-300_000));
    member.run("lobby-duel", "user-mira", 1, 0, 0, "barbarians", 1, 1);
    thread.run("lobby-lobby-duel", "Stone Crossing duel", "lobby-duel", now);
    threadMember.run("lobby-lobby-duel", "user-mira");

    for (const run of SEED_RUNS) seedRun(db, clock, run);
  });
  insert();
}

interface SeedRun {
  matchId: string;
  userId: string;
  mode: string;
  player: string;
  enemy: string;
  rounds: number;
  won: boolean;
  hoursAgo: number;
}

const SEED_RUNS: SeedRun[] = [
  { matchId: "match-seed-run-1", userId: "user-ysolde", mode: "campaign", player: "wood-elves", enemy: "undead", rounds: 13, won: true, hoursAgo: 20 },
  { matchId: "match-seed-run-2", userId: "user-mira", mode: "campaign", player: "barbarians", enemy: "undead", rounds: 9, won: false, hoursAgo: 8 },
  { matchId: "match-seed-run-3", userId: "user-tovik", mode: "campaign", player: "tidescale", enemy: "undead", rounds: 6, won: false, hoursAgo: 3 },
  { matchId: "match-seed-run-4", userId: "user-mira", mode: "tutorial", player: "high-elves", enemy: "undead", rounds: 3, won: true, hoursAgo: 30 },
];
const SEED_UNITS: [string, number][] = [
  ["Spearman", 100],
  ["Archer", 120],
  ["Knight", 200],
  ["Mage", 180],
];

/** A finished run with believable rounds, purchases and unit stats, so leaderboards are not empty at first. */
function seedRun(db: Db, clock: Clock, run: SeedRun): void {
  const completedAt = clock.iso(-run.hoursAgo * 3_600_000);
  const name = (db.prepare("SELECT display_name FROM users WHERE id = ?").get(run.userId) as { display_name: string }).display_name;
  const rounds = [];
  const purchases = [];
  let score = [0, 0];
  let gold = 0;
  for (let round = 1; round <= run.rounds; round++) {
    const playerWins = run.won ? round % 4 !== 2 : round % 3 !== 0 && round < run.rounds;
    const winner = playerWins ? 0 : 1;
    score = winner === 0 ? [score[0]! + 1, score[1]!] : [score[0]!, score[1]! + 1];
    const side = (slot: number, userId: string) => {
      const byUnitType = SEED_UNITS.slice(slot, slot + 2).map(([unitType], i) => ({
        unitType,
        unitsSpawned: 2 + ((round + i) % 3),
        kills: (slot === winner ? 3 : 1) + (i % 2),
        deaths: slot === winner ? 1 : 3,
        damageDealt: 180 + 37 * ((round + i + slot) % 7),
        damageTaken: 150 + 29 * ((round + i) % 5),
      }));
      const sum = (key: "unitsSpawned" | "kills" | "deaths" | "damageDealt" | "damageTaken") => byUnitType.reduce((a, u) => a + u[key], 0);
      return { playerUserId: userId, playerSlot: slot, unitsSpawned: sum("unitsSpawned"), kills: sum("kills"), deaths: sum("deaths"), damageDealt: sum("damageDealt"), damageTaken: sum("damageTaken"), byUnitType };
    };
    rounds.push({
      round,
      winnerTeam: winner,
      winReason: ["army_destroyed", "center_control", "time_expired"][round % 3],
      durationSeconds: 70 + ((round * 17) % 60),
      scoreAfterRound: { team0: score[0], team1: score[1] },
      playerStats: [side(0, run.userId), side(1, "computer")],
    });
    for (const [slot, userId] of [[0, run.userId], [1, "computer"]] as const) {
      const [itemName, cost] = SEED_UNITS[(round + slot) % SEED_UNITS.length]!;
      purchases.push({ playerUserId: userId, playerSlot: slot, round, type: "unit", itemName, itemId: itemName.toLowerCase(), cost });
      if (slot === 0) gold += cost;
    }
    if (round % 3 === 0) {
      purchases.push({ playerUserId: run.userId, playerSlot: 0, round, type: "tech", itemName: "Veteran Drill", itemId: "veteran-drill", cost: 150 });
      gold += 150;
    }
  }
  const duration = rounds.reduce((a, r) => a + r.durationSeconds, 0);
  db.prepare(
    `INSERT INTO matches (id, kind, status, map_id, single_player_mode, rounds_to_win, winner_team, created_at, completed_at)
     VALUES (?, 'singleplayer', 'completed', 'forest-basin', ?, ?, ?, ?, ?)`,
  ).run(run.matchId, run.mode, run.won ? run.rounds : 13, run.won ? 0 : 1, completedAt, completedAt);
  const seat = db.prepare(
    `INSERT INTO match_players (match_id, user_id, seq, display_name, team, faction_id, role, server_endpoint, match_factions, is_bot)
     VALUES (?, ?, ?, ?, ?, ?, ?, 'local', '', ?)`,
  );
  seat.run(run.matchId, run.userId, 0, name, 0, run.player, "singleplayer", 0);
  seat.run(run.matchId, "computer", 1, "Computer", 1, run.enemy, "computer", 1);
  db.prepare(
    `INSERT INTO single_player_runs (id, match_id, user_id, mode, player_faction_id, enemy_faction_id, won, furthest_round, gold_spent, final_gold,
       duration_seconds, final_score, rounds, purchases, map_id, completed_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'forest-basin', ?)`,
  ).run(
    `run-seed-${run.matchId}`,
    run.matchId,
    run.userId,
    run.mode,
    run.player,
    run.enemy,
    +run.won,
    run.rounds,
    gold,
    40 + run.rounds * 5,
    duration,
    JSON.stringify({ team0: score[0], team1: score[1] }),
    JSON.stringify(rounds),
    JSON.stringify(purchases),
    completedAt,
  );
}
