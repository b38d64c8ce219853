import { useId, useState } from 'react';
import { ChevronDown } from 'lucide-react';
import { SinglePlayerModes } from '../../model/singlePlayer';
import type { Faction, SinglePlayerRun } from '../../model/records';
import type { RecordReaders } from '../../model/results';
import type { SinglePlayerLadderEntry } from '@korva/contracts';
import { failureText } from '../../model/failure';
import { useLoaded, useShown } from '../../components/hooks';
import { RunReport } from '../../components/RunReport';
import './Solo.css';

// The global best runs of one mode; a row opens into its battle report, fetched once per showing.
export function SinglePlayerLeaderboard({ factions, records }: { factions: Faction[]; records: RecordReaders }) {
  const [mode, setMode] = useState('campaign');
  const [expanded, setExpanded] = useState('');
  const [runs, setRuns] = useState<Record<string, SinglePlayerRun>>({});
  const [loadingRun, setLoadingRun] = useState('');
  // A failed run load shows until the next press or the next board; a press also hides a failed board's text.
  const [runError, setRunError] = useState('');
  const [hiddenFailure, setHiddenFailure] = useState<unknown>(null);
  const shown = useShown();
  const selectId = useId();
  // A new board keeps the open row only when it lists the same match again.
  const board = useLoaded(
    mode,
    () => records.singlePlayerLadder(mode, 10),
    (answer) => {
      const list = Array.isArray(answer) ? answer : [];
      setExpanded((open) => (list.some((entry) => entry.matchId === open) ? open : ''));
    },
  );
  const entries: SinglePlayerLadderEntry[] = Array.isArray(board.value) ? board.value : [];
  const loading = board.loading;
  const boardError =
    board.failed && board.failure !== hiddenFailure ? failureText(board.failure, 'Could not load single-player leaderboard') : '';
  const error = runError || boardError;

  async function press(matchId: string) {
    if (matchId === expanded) {
      setExpanded('');
      return;
    }
    setExpanded(matchId);
    if (runs[matchId]) return;
    setLoadingRun(matchId);
    setRunError('');
    setHiddenFailure(board.failure);
    try {
      const answer = await records.singlePlayerHistory({ mode, matchId, limit: 1 });
      const run = Array.isArray(answer) ? answer[0] : undefined;
      if (!run) throw new Error('Could not load that leaderboard run.');
      if (shown()) setRuns((cached) => ({ ...cached, [matchId]: run }));
    } catch (failure) {
      if (shown()) setRunError(failureText(failure, 'Could not load leaderboard run'));
    } finally {
      if (shown()) setLoadingRun((current) => (current === matchId ? '' : current));
    }
  }

  return (
    <section className="panel leaderboard" aria-labelledby="leaderboard-heading">
      <div>
        <span className="caption">Global best runs</span>
        <h2 id="leaderboard-heading">Single Player Leaderboards</h2>
      </div>
      <label className="field" htmlFor={selectId}>
        <span>Leaderboard mode</span>
        <select
          id={selectId}
          value={mode}
          onChange={(event) => {
            setRunError('');
            setMode(event.target.value);
          }}
        >
          {SinglePlayerModes.map((entry) => (
            <option key={entry.mode} value={entry.mode}>
              {entry.label}
            </option>
          ))}
        </select>
      </label>
      {loading && <p className="muted">Loading leaderboards...</p>}
      <ul className="leaderboard-rows">
        {!loading && entries.length === 0 && (
          <li className="leaderboard-row empty">
            <span>-</span>
            <span>No runs reported yet</span>
            <span>-</span>
            <span>-</span>
          </li>
        )}
        {entries.map((entry) => {
          const open = entry.matchId === expanded;
          const run = runs[entry.matchId];
          return (
            <li key={entry.matchId} className={`leaderboard-item${open ? ' open' : ''}`}>
              <button type="button" className="leaderboard-row" aria-expanded={open} onClick={() => void press(entry.matchId)}>
                <span>#{entry.rank}</span>
                <strong>{entry.displayName}</strong>
                <span>R{entry.bestRound}</span>
                <span>{entry.goldSpent}g</span>
                <ChevronDown className="chevron" size={16} aria-hidden="true" />
              </button>
              {open && loadingRun === entry.matchId && <p className="muted leaderboard-note">Loading run details...</p>}
              {open && loadingRun !== entry.matchId && run && <RunReport run={run} factions={factions} />}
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
  );
}
