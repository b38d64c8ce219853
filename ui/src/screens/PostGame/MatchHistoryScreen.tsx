import { useId, useState } from 'react';
import type { CSSProperties } from 'react';
import { ChevronDown, Coins } from 'lucide-react';
import { FactionLoreTable } from '../../model/factions';
import { formatRunDate } from '../../model/report';
import { formatDelta, isAdjustedQueue } from '../../model/ranked';
import { matchOutcome, type PlayedMatch, type RecordReaders } from '../../model/results';
import { SinglePlayerModes } from '../../model/singlePlayer';
import type { Faction, MatchRecord, SinglePlayerRun } from '../../model/records';
import { failureText } from '../../model/failure';
import { useLoaded, useShown } from '../../components/hooks';
import { RunReport } from '../../components/RunReport';
import { MatchSummary } from './PostGameScreen';
import './PostGame.css';

export interface MatchHistoryScreenProps {
  factions: Faction[];
  userId: string;
  records: RecordReaders;
}

// Multiplayer and ranked matches are listed beside the single-player modes, under the service's kinds.
const MatchModes = [
  { mode: 'lobby', label: 'Multiplayer', empty: 'You have no completed multiplayer matches yet.' },
  { mode: 'ranked', label: 'Ranked', empty: 'You have no completed ranked matches yet.' },
] as const;

// The player's own results per mode: single-player runs open into their battle report, matches into their post-game.
export function MatchHistoryScreen({ factions, userId, records }: MatchHistoryScreenProps) {
  const [mode, setMode] = useState('campaign');
  const selectId = useId();
  const matchMode = MatchModes.find((entry) => entry.mode === mode);

  return (
    <div className="history-screen">
      <section className="panel history-panel" aria-labelledby="history-heading">
        <div className="panel-head">
          <div>
            <span className="caption">{matchMode ? 'Your matches' : 'Your runs'}</span>
            <h2 id="history-heading">Match History</h2>
          </div>
          <label className="mode-select" htmlFor={selectId}>
            <span>Mode</span>
            <select id={selectId} value={mode} onChange={(event) => setMode(event.target.value)}>
              {[...SinglePlayerModes, ...MatchModes].map((entry) => (
                <option key={entry.mode} value={entry.mode}>
                  {entry.label}
                </option>
              ))}
            </select>
          </label>
        </div>
        {matchMode ? (
          <PlayedMatchList
            key={`${mode}\n${userId}`}
            kind={mode}
            empty={matchMode.empty}
            factions={factions}
            userId={userId}
            records={records}
          />
        ) : (
          <RunList mode={mode} factions={factions} userId={userId} records={records} />
        )}
      </section>
    </div>
  );
}

const factionName = (factions: Faction[], factionId: string | null | undefined) =>
  factionId ? factions.find((faction) => faction.id === factionId)?.name : undefined;

// The player's own reported runs for one mode, each opening into its battle report.
function RunList({ mode, factions, userId, records }: { mode: string; factions: Faction[]; userId: string; records: RecordReaders }) {
  const [expanded, setExpanded] = useState('');
  // The list answers summaries; a run's battle report is fetched once when its row first opens.
  const [reports, setReports] = useState<Record<string, SinglePlayerRun>>({});
  const [loadingReport, setLoadingReport] = useState('');
  const [reportError, setReportError] = useState('');
  // A new list keeps the open run only when it lists it again.
  const listed = useLoaded(
    `${mode}\n${userId}`,
    () => records.singlePlayerHistory({ mode, userId, limit: 25 }),
    (answer) => {
      const list = Array.isArray(answer) ? answer : [];
      setExpanded((open) => (list.some((run) => run.id === open) ? open : ''));
    },
  );
  const runs: SinglePlayerRun[] = Array.isArray(listed.value) ? listed.value : [];
  const loading = listed.loading;
  const error = listed.failed ? failureText(listed.failure, 'Could not load your single-player history') : reportError;

  async function press(run: SinglePlayerRun) {
    if (run.id === expanded) {
      setExpanded('');
      return;
    }
    setExpanded(run.id);
    if (run.rounds || reports[run.id] || !run.matchId) return;
    setLoadingReport(run.id);
    setReportError('');
    try {
      const answer = await records.singlePlayerHistory({ mode, userId, matchId: run.matchId, limit: 1 });
      const full = Array.isArray(answer) ? answer[0] : undefined;
      if (full) setReports((cached) => ({ ...cached, [run.id]: full }));
    } catch (failure) {
      setReportError(failureText(failure, 'Could not load that battle report'));
    } finally {
      setLoadingReport((current) => (current === run.id ? '' : current));
    }
  }

  const name = (factionId: string | null | undefined) => factionName(factions, factionId);

  return (
    <>
      {loading && <p className="muted">Loading your history...</p>}
      {!loading && runs.length === 0 && <p className="muted">You have no completed single-player reports for this mode yet.</p>}
      <ul className="run-list">
        {runs.map((run) => {
          const open = run.id === expanded;
          const tint = {
            '--player-accent': FactionLoreTable[run.playerFactionId]?.accent ?? '#74b087',
            '--enemy-accent': (run.enemyFactionId && FactionLoreTable[run.enemyFactionId]?.accent) || '#9d86d9',
          } as CSSProperties;
          return (
            <li key={run.id} className={`run-row${open ? ' open' : ''}`} style={tint}>
              <button type="button" className="run-row-button" aria-expanded={open} onClick={() => void press(run)}>
                <span className="faction-mark" aria-hidden="true" />
                <span className="run-title">
                  <strong>{run.playerDisplayName}</strong>
                  <span className="muted">
                    {name(run.playerFactionId) ?? run.playerFactionId} vs {name(run.enemyFactionId) ?? 'Unknown'}
                  </span>
                </span>
                <span className="run-outcome">{run.won ? 'Cleared' : `Reached round ${run.furthestRound}`}</span>
                <span className="run-gold">
                  <Coins size={14} aria-hidden="true" /> {run.goldSpent}g
                </span>
                <span className="run-date muted">{formatRunDate(run.completedAt)}</span>
                <ChevronDown className="chevron" size={18} aria-hidden="true" />
              </button>
              {open && loadingReport === run.id && <p className="muted">Loading battle report...</p>}
              {open && loadingReport !== run.id && <RunReport run={reports[run.id] ?? run} factions={factions} />}
            </li>
          );
        })}
      </ul>
      {error && (
        <p className="error-line" role="alert">
          {error}
        </p>
      )}
    </>
  );
}

const PageSize = 25;

interface PlayedMatchListProps {
  kind: string;
  empty: string;
  factions: Faction[];
  userId: string;
  records: RecordReaders;
}

// The player's own completed matches of one kind, newest first, a page at a time; each opens into its post-game.
function PlayedMatchList({ kind, empty, factions, userId, records: readers }: PlayedMatchListProps) {
  const shown = useShown();
  const [older, setOlder] = useState<PlayedMatch[]>([]);
  const [lastPageFull, setLastPageFull] = useState(false);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const [expanded, setExpanded] = useState('');
  // A match's full record (rounds and players' totals) is fetched once, when its row first opens.
  const [records, setRecords] = useState<Record<string, MatchRecord>>({});
  const [loadingRecord, setLoadingRecord] = useState('');
  const [actionError, setActionError] = useState('');
  const first = useLoaded(
    `${kind}\n${userId}`,
    () => readers.playedMatches({ kind, limit: PageSize }),
    (page) => setLastPageFull(Array.isArray(page) && page.length === PageSize),
  );
  const matches = [...(Array.isArray(first.value) ? first.value : []), ...older];
  const error = first.failed ? failureText(first.failure, 'Could not load your match history') : actionError;

  async function showOlder() {
    const last = matches.at(-1);
    if (!last) return;
    setLoadingOlder(true);
    setActionError('');
    try {
      const page = await readers.playedMatches({ kind, limit: PageSize, before: last.id });
      if (!shown()) return;
      setOlder((listed) => [...listed, ...page.filter((entry) => !listed.some((seen) => seen.id === entry.id))]);
      setLastPageFull(page.length === PageSize);
    } catch (failure) {
      if (shown()) setActionError(failureText(failure, 'Could not load older matches'));
    } finally {
      if (shown()) setLoadingOlder(false);
    }
  }

  async function press(match: PlayedMatch) {
    if (match.id === expanded) {
      setExpanded('');
      return;
    }
    setExpanded(match.id);
    if (records[match.id]) return;
    setLoadingRecord(match.id);
    setActionError('');
    try {
      const record = await readers.match(match.id);
      if (shown()) setRecords((cached) => ({ ...cached, [match.id]: record }));
    } catch (failure) {
      if (shown()) setActionError(failureText(failure, 'Could not load that match'));
    } finally {
      if (shown()) setLoadingRecord((current) => (current === match.id ? '' : current));
    }
  }

  const sideText = (match: PlayedMatch, team: number, what: 'names' | 'factions') => {
    const side = (match.participants ?? []).filter((entry) => entry.team === team);
    if (side.length === 0) return '-';
    return side
      .map((entry) => (what === 'names' ? entry.displayName : (factionName(factions, entry.factionId) ?? entry.factionId)))
      .join(', ');
  };

  return (
    <>
      {first.loading && <p className="muted">Loading your history...</p>}
      {!first.loading && !first.failed && matches.length === 0 && <p className="muted">{empty}</p>}
      <ul className="run-list">
        {matches.map((match) => {
          const open = match.id === expanded;
          const mine = (match.participants ?? []).find((entry) => entry.userId === userId);
          const theirs = (match.participants ?? []).find((entry) => entry.team !== (mine?.team ?? 0));
          const tint = {
            '--player-accent': (mine && FactionLoreTable[mine.factionId]?.accent) || '#74b087',
            '--enemy-accent': (theirs && FactionLoreTable[theirs.factionId]?.accent) || '#9d86d9',
          } as CSSProperties;
          const outcome = matchOutcome(match, userId);
          const rating = match.rewards?.ratingChange;
          const record = records[match.id];
          return (
            <li key={match.id} className={`run-row${open ? ' open' : ''}`} style={tint}>
              <button type="button" className="run-row-button" aria-expanded={open} onClick={() => void press(match)}>
                <span className="faction-mark" aria-hidden="true" />
                <span className="run-title">
                  <strong>
                    {sideText(match, 0, 'names')} vs {sideText(match, 1, 'names')}
                  </strong>
                  <span className="muted">
                    {sideText(match, 0, 'factions')} vs {sideText(match, 1, 'factions')}
                  </span>
                </span>
                <span className={`run-outcome${outcome === 'Victory' ? ' won' : ''}`}>
                  {outcome ?? 'No result'}
                  {rating && ` · ${formatDelta(Math.round(isAdjustedQueue(rating.queueId) ? rating.adjustedElo : rating.elo))}`}
                </span>
                <span className="run-gold">
                  <Coins size={14} aria-hidden="true" /> +{match.rewards?.crownsEarned ?? 0}
                </span>
                <span className="run-date muted">{formatRunDate(match.completedAt)}</span>
                <ChevronDown className="chevron" size={18} aria-hidden="true" />
              </button>
              {open && loadingRecord === match.id && <p className="muted">Loading match results...</p>}
              {open && record && <MatchSummary match={record} factions={factions} userId={userId} progressionDelta={null} fromHistory />}
            </li>
          );
        })}
      </ul>
      {lastPageFull && (
        <button type="button" className="history-more" disabled={loadingOlder} onClick={() => void showOlder()}>
          {loadingOlder ? 'Loading...' : 'Show older matches'}
        </button>
      )}
      {error && (
        <p className="error-line" role="alert">
          {error}
        </p>
      )}
    </>
  );
}
