import type { RecordReaders } from '../../model/results';
import type { SoloLaunchPanelProps } from './SoloLaunchPanel';
import { SoloLaunchPanel } from './SoloLaunchPanel';
import { SinglePlayerLeaderboard } from './SinglePlayerLeaderboard';
import './Solo.css';

// The campaign panel with the global leaderboards beside it (stacked in a narrow window).
export function SinglePlayerScreen({ records, ...props }: Omit<SoloLaunchPanelProps, 'mode'> & { records: RecordReaders }) {
  return (
    <div className="singleplayer-screen">
      <SoloLaunchPanel {...props} mode="campaign" />
      <SinglePlayerLeaderboard factions={props.factions} records={records} />
    </div>
  );
}
