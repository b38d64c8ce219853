import type { RecordReaders } from '../model/results';
import type { ShellService } from './deps';

// The record lists a screen shows are read through the shell's service, never from api/ by the screen itself.
export function recordReaders(service: ShellService): RecordReaders {
  return {
    playedMatches: (query) => service.listPlayedMatches(query),
    match: (matchId) => service.getMatch(matchId),
    singlePlayerHistory: (query) => service.loadSinglePlayerHistory(query),
    singlePlayerLadder: (mode, limit) => service.loadSinglePlayerLadder(mode, limit),
    rankedLadder: (queueId) => service.loadRankedLadder(queueId),
  };
}
