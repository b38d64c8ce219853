import { useId, useState } from 'react';
import type { CSSProperties } from 'react';
import { ChevronDown, Coins } from 'lucide-react';
import { loadSinglePlayerHistory } from '../../api/singlePlayer';
import { FactionLoreTable } from '../../model/factions';
import { formatRunDate } from '../../model/report';
import { SinglePlayerModes } from '../../model/singlePlayer';
import type { Faction, SinglePlayerRun } from '../../model/records';
import { failureText } from '../../model/failure';
import { useLoaded } from '../../components/hooks';
import { RunReport } from '../../components/RunReport';
import './PostGame.css';

export interface MatchHistoryScreenProps {
  factions: Faction[];
  userId: string;
}

// The player's own reported runs for one mode, each opening into its battle report.
export function MatchHistoryScreen({ factions, userId }: MatchHistoryScreenProps) {
  const [mode, setMode] = useState('campaign');
  const [expanded, setExpanded] = useState('');
  // The list answers summaries; a run's battle report is fetched once when its row first opens.
  const [reports, setReports] = useState<Record<string, SinglePlayerRun>>({});
  const [loadingReport, setLoadingReport] = useState('');
  const [reportError, setReportError] = useState('');
  const selectId = useId();
  // A new list keeps the open run only when it lists it again.
  const listed = useLoaded(
    `${mode}\n${userId}`,
    () => loadSinglePlayerHistory({ mode, userId, limit: 25 }),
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
      const answer = await loadSinglePlayerHistory({ mode, userId, matchId: run.matchId, limit: 1 });
      const full = Array.isArray(answer) ? answer[0] : undefined;
      if (full) setReports((cached) => ({ ...cached, [run.id]: full }));
    } catch (failure) {
      setReportError(failureText(failure, 'Could not load that battle report'));
    } finally {
      setLoadingReport((current) => (current === run.id ? '' : current));
    }
  }

  const name = (factionId: string | null | undefined) =>
    factionId ? factions.find((faction) => faction.id === factionId)?.name : undefined;

  return (
    <div className="history-screen">
      <section className="panel history-panel" aria-labelledby="history-heading">
        <div className="panel-head">
          <div>
            <span className="caption">Your runs</span>
            <h2 id="history-heading">Match History</h2>
          </div>
          <label className="mode-select" htmlFor={selectId}>
            <span>Mode</span>
            <select id={selectId} value={mode} onChange={(event) => setMode(event.target.value)}>
              {SinglePlayerModes.map((entry) => (
                <option key={entry.mode} value={entry.mode}>
                  {entry.label}
                </option>
              ))}
            </select>
          </label>
        </div>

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
      </section>
    </div>
  );
}
