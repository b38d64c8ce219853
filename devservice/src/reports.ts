import type { MatchReportRequest, RoundReport, Score, SinglePlayerRunReport } from "@korva/contracts";
import { MAX_ROUNDS } from "@korva/contracts/schemas";
import { badRequest, type HttpError } from "./errors.js";

/** The least time a round can take in the game; a report claiming less per round did not play them. */
export const MIN_ROUND_SECONDS = 10;
/** The most rounds a side can win in any format the game plays (first to 13). */
export const MAX_ROUNDS_TO_WIN = (MAX_ROUNDS + 1) / 2;
/** What a report's length may exceed the time since its match began by: the game's start-up and clock drift. */
export const REPORT_SLACK_SECONDS = 5;

type Refuse = (message: string) => HttpError;

/**
 * The rounds listed must lead to the final score: numbers rise, the score never goes back or past the
 * final one, a round right after the one before it adds exactly its winner's point, each round lasted at
 * least the shortest round the game plays, and the last round decided shows the final score.
 */
function checkRounds(refuse: Refuse, rounds: readonly RoundReport[], final: Score): void {
  let previous = { round: 0, team0: 0, team1: 0 };
  for (const r of rounds) {
    const score = r.scoreAfterRound;
    if (r.round <= previous.round) throw refuse("rounds: round numbers must rise");
    if (score.team0 < previous.team0 || score.team1 < previous.team1 || score.team0 > final.team0 || score.team1 > final.team1) {
      throw refuse(`rounds: the score after round ${r.round} does not lead to the final score`);
    }
    if (r.round === previous.round + 1) {
      const gained0 = score.team0 - previous.team0;
      const gained1 = score.team1 - previous.team1;
      const expected = r.winnerTeam === 0 ? [1, 0] : r.winnerTeam === 1 ? [0, 1] : [0, 0];
      if (gained0 !== expected[0] || gained1 !== expected[1]) throw refuse(`rounds: the winner of round ${r.round} does not match its score`);
    }
    if (r.durationSeconds < MIN_ROUND_SECONDS) throw refuse(`rounds: round ${r.round} took less than ${MIN_ROUND_SECONDS} seconds`);
    previous = { round: r.round, ...score };
  }
  const decided = final.team0 + final.team1;
  const last = rounds.at(-1);
  if (last && last.round >= decided && (last.scoreAfterRound.team0 !== final.team0 || last.scoreAfterRound.team1 !== final.team1)) {
    throw refuse("rounds: the score after the last round is not the final score");
  }
}

/** The report's length against the rounds it names and the time since its match began, `speed` times faster than real time (0: not checked). */
function checkTime(refuse: Refuse, durationSeconds: number, rounds: readonly RoundReport[], playedRounds: number, sinceStartMs: number, speed: number): void {
  if (durationSeconds < playedRounds * MIN_ROUND_SECONDS) {
    throw refuse(`durationSeconds: ${playedRounds} rounds take at least ${playedRounds * MIN_ROUND_SECONDS} seconds`);
  }
  const listed = rounds.reduce((a, r) => a + r.durationSeconds, 0);
  if (listed > durationSeconds + 1) throw refuse("durationSeconds: the rounds took longer than the match");
  const since = Math.max(0, sinceStartMs) / 1000;
  if (speed > 0 && durationSeconds > since * speed + REPORT_SLACK_SECONDS) {
    throw refuse(`durationSeconds: the match began ${Math.floor(since)} seconds ago`);
  }
}

/**
 * A multiplayer result must agree with itself and with the clock: the winner won more rounds, no side
 * more than the longest format allows, the rounds lead to the score, and the time is one they could take.
 */
export function checkMatchReport(body: MatchReportRequest, sinceStartMs: number, speed: number): void {
  const refuse = (message: string) => badRequest(`Invalid match report: ${message}`);
  const { team0, team1 } = body.finalScore;
  if (team0 > MAX_ROUNDS_TO_WIN || team1 > MAX_ROUNDS_TO_WIN) throw refuse(`finalScore: a side wins at most ${MAX_ROUNDS_TO_WIN} rounds`);
  const winner = body.winnerTeam;
  if (winner === 0 || winner === 1) {
    const [mine, theirs] = winner === 0 ? [team0, team1] : [team1, team0];
    if (mine <= theirs) throw refuse(`winnerTeam: team ${winner} did not win more rounds (${team0}-${team1})`);
  } else if (winner === null && team0 !== team1) {
    throw refuse(`winnerTeam: a ${team0}-${team1} match has a winner`);
  }
  const decided = team0 + team1;
  for (const r of body.rounds) if (r.round > decided + 1) throw refuse(`rounds: round ${r.round} is beyond the ${decided} rounds decided`);
  checkRounds(refuse, body.rounds, body.finalScore);
  checkTime(refuse, body.durationSeconds, body.rounds, Math.max(decided, body.rounds.at(-1)?.round ?? 0), sinceStartMs, speed);
}

/**
 * A run report must fit the run that was asked for and agree with itself: no side wins more rounds than the
 * target, the outcome matches the score, the rounds add up to the score, at most the round being played when
 * the run ended is undecided, and the time is one the rounds could have taken since the run began.
 */
export function checkRunReport(body: SinglePlayerRunReport, roundsToWin: number, sinceStartMs: number, speed: number): void {
  const most = 2 * roundsToWin - 1;
  const refuse = (message: string) => badRequest(`Invalid run report: ${message}`);
  const { team0, team1 } = body.finalScore;
  if (team0 > roundsToWin || team1 > roundsToWin) throw refuse(`finalScore: a side wins at most ${roundsToWin} rounds`);
  if (body.furthestRound > most) throw refuse(`furthestRound: this run has at most ${most} rounds`);
  if (body.rounds.length > most) throw refuse(`rounds: this run has at most ${most} rounds`);
  for (const r of body.rounds) {
    if (r.round > most) throw refuse(`rounds: round ${r.round} is beyond this run's ${most} rounds`);
    if (r.round > body.furthestRound) throw refuse(`rounds: round ${r.round} is beyond furthestRound ${body.furthestRound}`);
  }
  for (const p of body.purchases) if (p.round > most) throw refuse(`purchases: round ${p.round} is beyond this run's ${most} rounds`);

  if (body.won && (team0 !== roundsToWin || team1 >= roundsToWin)) throw refuse(`finalScore: a won run ends ${roundsToWin} to less`);
  if (!body.won && team0 >= roundsToWin) throw refuse(`finalScore: a lost run ends with fewer than ${roundsToWin} won rounds`);
  if (team0 + team1 > body.furthestRound) throw refuse(`furthestRound: ${team0 + team1} rounds were decided by round ${body.furthestRound}`);
  if (body.furthestRound > team0 + team1 + 1) {
    throw refuse(`furthestRound: round ${body.furthestRound} cannot follow ${team0 + team1} decided rounds`);
  }
  checkRounds(refuse, body.rounds, body.finalScore);
  checkTime(refuse, body.durationSeconds, body.rounds, body.furthestRound, sinceStartMs, speed);
}
