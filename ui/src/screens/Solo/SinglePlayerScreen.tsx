import type { SoloLaunchPanelProps } from './SoloLaunchPanel';
import { SoloLaunchPanel } from './SoloLaunchPanel';
import { SinglePlayerLeaderboard } from './SinglePlayerLeaderboard';
import './Solo.css';

// The campaign panel with the global leaderboards beside it (stacked in a narrow window).
export function SinglePlayerScreen(props: Omit<SoloLaunchPanelProps, 'mode'>) {
  return (
    <div className="singleplayer-screen">
      <SoloLaunchPanel {...props} mode="campaign" />
      <SinglePlayerLeaderboard factions={props.factions} />
    </div>
  );
}
