import { useId, useState } from 'react';
import type { CSSProperties } from 'react';
import { Play, Swords } from 'lucide-react';
import forestArt from '../../assets/korva-loading-forest-basin.png';
import heroArt from '../../assets/korva-hero.png';
import { BusyButton } from '../../components/BusyButton';
import { factionIndexForId, FactionLoreTable } from '../../model/factions';
import { BootcampLessons, BootcampMatch, CampaignStages } from '../../model/singlePlayer';
import type { Faction, PlayerProfile } from '../../model/records';
import type { LaunchSinglePlayer, SinglePlayerLaunchMode } from '../../model/launch';
import './Solo.css';

export interface SoloLaunchPanelProps {
  mode: SinglePlayerLaunchMode;
  factions: Faction[];
  profile: PlayerProfile | null;
  dismissBootcamp: () => Promise<void>;
  launchSinglePlayer: LaunchSinglePlayer;
  singlePlayerLaunching: boolean;
}

const Facts = ['No buy timer', 'Guided camera prompts', 'Three short fights'];

// The Bootcamp lesson or the campaign stage, with the button that starts the run.
export function SoloLaunchPanel({
  mode,
  factions,
  profile,
  dismissBootcamp,
  launchSinglePlayer,
  singlePlayerLaunching,
}: SoloLaunchPanelProps) {
  const [playerIndex, setPlayerIndex] = useState(() => factionIndexForId(factions, 'tidescale', 9));
  const [stageId, setStageId] = useState(CampaignStages[0].id);
  const factionSelect = useId();
  const stageSelect = useId();
  const tutorial = mode === 'tutorial';
  const lesson = BootcampLessons[0];
  const stage = CampaignStages.find((entry) => entry.id === stageId) ?? CampaignStages[0];
  const player = factions.find((faction) => faction.index === playerIndex);
  const enemy = factions.find((faction) => faction.id === stage.enemyFactionId);
  const headingId = useId();

  const launch = () =>
    tutorial
      ? launchSinglePlayer(BootcampMatch.playerFactionIndex, BootcampMatch.enemyFactionIndex, 'tutorial')
      : launchSinglePlayer(playerIndex, stage, 'campaign');

  const clash = {
    '--player-accent': (player && FactionLoreTable[player.id]?.accent) || '#74b087',
    '--enemy-accent': (enemy && FactionLoreTable[enemy.id]?.accent) || '#6fb184',
    backgroundImage: `url(${heroArt})`,
  } as CSSProperties;
  const LaunchIcon = tutorial ? Play : Swords;
  const launchButton = (
    <button type="button" className="primary wide solo-launch" disabled={singlePlayerLaunching} onClick={() => void launch()}>
      <LaunchIcon size={16} aria-hidden="true" /> {singlePlayerLaunching ? 'Launching...' : tutorial ? 'Start Lesson' : 'Launch Campaign'}
    </button>
  );

  return (
    <section className={`panel solo-panel${tutorial ? ' tutorial' : ''}`} aria-labelledby={headingId}>
      {tutorial && <div className="solo-art" style={{ backgroundImage: `url(${forestArt})` }} aria-hidden="true" />}
      <div className="solo-body">
        <header className="solo-head">
          <div>
            <span className="caption">{tutorial ? 'Bootcamp lesson' : 'Solo campaign'}</span>
            <h2 id={headingId}>{tutorial ? 'Bootcamp' : stage.name}</h2>
          </div>
          <span className="pill">{tutorial ? lesson?.duration : `${stage.roundsToWin} rounds`}</span>
        </header>

        {/* The lesson's text is long: its start button comes first, in view on the smallest window. */}
        {tutorial && launchButton}

        {tutorial && lesson && (
          <>
            <div className="lesson-block">
              <span className="caption">{lesson.status}</span>
              <h3>{lesson.name}</h3>
              <p>{lesson.description}</p>
              <h4>What you learn</h4>
              <ul>
                {lesson.learns.map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
            </div>
            <ul className="lesson-facts" aria-label="Lesson facts">
              {Facts.map((fact) => (
                <li key={fact}>{fact}</li>
              ))}
            </ul>
            {profile?.onboarding.tutorialRecommended && (
              <div className="recommend-box" role="note">
                <strong>Recommended for new players</strong>
                <BusyButton run={dismissBootcamp}>Dismiss</BusyButton>
              </div>
            )}
          </>
        )}

        {!tutorial && (
          <>
            <div className="solo-selects">
              <label className="field" htmlFor={factionSelect}>
                <span>Your faction</span>
                <select id={factionSelect} value={playerIndex} onChange={(event) => setPlayerIndex(Number(event.target.value))}>
                  {!player && <option value={playerIndex}>{playerIndex} - Selected army</option>}
                  {factions.map((faction) => (
                    <option key={faction.id} value={faction.index}>
                      {faction.index} - {faction.name}
                    </option>
                  ))}
                </select>
              </label>
              <label className="field" htmlFor={stageSelect}>
                <span>Campaign</span>
                <select id={stageSelect} value={stage.id} onChange={(event) => setStageId(event.target.value)}>
                  {CampaignStages.map((entry) => (
                    <option key={entry.id} value={entry.id}>
                      {entry.name}
                    </option>
                  ))}
                </select>
              </label>
            </div>
            <div className="clash-banner" style={clash} role="group" aria-label="Clash">
              <div className="clash-half player">
                <span className="caption">Your faction</span>
                <strong>{player?.name ?? 'Selected army'}</strong>
              </div>
              <div className="clash-slash" aria-hidden="true" />
              <div className="clash-half enemy">
                <span className="caption">Campaign enemy</span>
                <strong>{enemy?.name ?? 'Undead'}</strong>
              </div>
              <div className="clash-overlay">
                <span className="caption">{stage.tagline}</span>
                <p>{stage.description}</p>
              </div>
            </div>
          </>
        )}

        {!tutorial && launchButton}
      </div>
    </section>
  );
}
