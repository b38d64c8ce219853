import type { SinglePlayerMode } from '@korva/contracts';

export const SinglePlayerModes: ReadonlyArray<{ mode: SinglePlayerMode; label: string }> = [
  { mode: 'campaign', label: 'Campaign' },
  { mode: 'tutorial', label: 'Bootcamp' },
  { mode: 'assault', label: 'Assault' },
  { mode: 'holdout', label: 'Holdout' },
];

export function singlePlayerModeLabel(mode: string): string {
  return SinglePlayerModes.find((entry) => entry.mode === mode)?.label ?? mode;
}

export interface BootcampLesson {
  name: string;
  duration: string;
  status: string;
  description: string;
  learns: string[];
}

export const BootcampLessons: readonly BootcampLesson[] = [
  {
    name: 'Korva Fundamentals',
    duration: '3 fights',
    status: 'Available',
    description:
      'A guided first lesson that teaches the core loop without a buy timer: build Archers, take the center, add Knights, then finish with persistent army groups and formation commands.',
    learns: [
      'Buy units and start fights when ready',
      'Scout your army, the center, and the enemy',
      'Use attack-move to take ground',
      'Assign live control groups with Alt+Q and Alt+W',
      'Create Army Groups that refill every round',
      'Use Hold stance, Circle formation, and A-move',
    ],
  },
];

export interface CampaignStage {
  id: string;
  name: string;
  enemyFactionId: string;
  roundsToWin: number;
  tagline: string;
  description: string;
}

export const CampaignStages: readonly [CampaignStage, ...CampaignStage[]] = [
  {
    id: 'deathless-king',
    name: 'Throne of the Deathless King',
    enemyFactionId: 'undead',
    roundsToWin: 13,
    tagline: 'Break the grave crown',
    description: "March through the Deathless King's grave host and end the throne that keeps the dead at war.",
  },
];

// Bootcamp always plays the same fight: High Elves against Undead, first to three.
export const BootcampMatch = { playerFactionIndex: 2, enemyFactionIndex: 0, rounds: 3 } as const;
